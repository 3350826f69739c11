/**
 * Stand-ins for the hosts' globals, shaped as each host puts them in place: the desktop
 * bridge (invoke / version / notification, rejecting with a text), the mobile bridge with
 * plugins by name (every call a promise), the other desktop shell's global and user agent,
 * and the mini program's user agent. Each records the calls it gets.
 */
import { vi } from 'vitest';

type G = Record<string, unknown>;
const g = globalThis as unknown as G;
const HOST_GLOBALS = ['__ORLUNE_DESKTOP__', 'Capacitor', '__ORLUNE_SHELL__', '__APP_VERSION__', '__UPDATE_INSTALL__'];
const originalUa = navigator.userAgent;

export function setUserAgent(ua: string): void {
  Object.defineProperty(navigator, 'userAgent', { value: ua, configurable: true });
}

export function resetHosts(): void {
  for (const name of HOST_GLOBALS) delete g[name];
  setUserAgent(originalUa);
}

export interface Call {
  name: string;
  args: unknown[];
}

/** The desktop bridge; `answers` maps a command to its result, or an Error-free text to reject with. */
export function installDesktop(
  opts: {
    version?: () => Promise<unknown>;
    commands?: Record<string, { ok: unknown } | { error: string }>;
    serviceBase?: string;
  } = {},
): Call[] {
  const calls: Call[] = [];
  g.__ORLUNE_DESKTOP__ = Object.freeze({
    invoke: (cmd: string, args: unknown) => {
      calls.push({ name: cmd, args: [args] });
      const a = opts.commands?.[cmd];
      if (!a) return Promise.reject(`Command ${cmd} not allowed`);
      return 'error' in a ? Promise.reject(a.error) : Promise.resolve(a.ok);
    },
    version: () => {
      calls.push({ name: 'version', args: [] });
      return opts.version ? opts.version() : Promise.resolve('1.2.1');
    },
    notification: (o: unknown) => {
      calls.push({ name: 'notification', args: [o] });
      return Promise.resolve(null);
    },
    ...(opts.serviceBase === undefined ? {} : { serviceBase: opts.serviceBase }),
  });
  return calls;
}

/** The mobile bridge on "ios" or "android" with the given plugins (method name → implementation). */
export function installMobile(
  platform: string | (() => string),
  plugins: Record<string, Record<string, (...a: unknown[]) => Promise<unknown>>> = {},
): Call[] {
  const calls: Call[] = [];
  const wrapped: Record<string, Record<string, (...a: unknown[]) => Promise<unknown>>> = {};
  for (const [plugin, methods] of Object.entries(plugins)) {
    wrapped[plugin] = {};
    for (const [m, impl] of Object.entries(methods)) {
      wrapped[plugin]![m] = (...a: unknown[]) => {
        calls.push({ name: `${plugin}.${m}`, args: a });
        return impl(...a);
      };
    }
  }
  g.Capacitor = {
    isNativePlatform: () => true,
    getPlatform: typeof platform === 'function' ? platform : () => platform,
    Plugins: wrapped,
  };
  return calls;
}

/** The other desktop shell: its global with the given calls, recognised by its version global. */
export function installShell(
  methods: Record<string, (...a: unknown[]) => Promise<unknown>>,
  version = '3.0.0',
): Call[] {
  const calls: Call[] = [];
  const shell: G = {};
  for (const [m, impl] of Object.entries(methods)) {
    shell[m] = (...a: unknown[]) => {
      calls.push({ name: m, args: a });
      return impl(...a);
    };
  }
  g.__ORLUNE_SHELL__ = shell;
  g.__APP_VERSION__ = version;
  return calls;
}

/** window.open recorded (and answering null, as a blocked pop-up does). */
export function recordOpens(): string[] {
  const opened: string[] = [];
  vi.spyOn(window, 'open').mockImplementation((url?: string | URL) => {
    opened.push(String(url));
    return null;
  });
  return opened;
}
