/**
 * Which host the page runs in, and the facilities a host offers. Everything here reads
 * globals that a host puts in place before the page's scripts run; a plain browser has none
 * of them. Detection never throws: any error while testing means plain web.
 */

/** The host kinds, in the order they are tested (first match wins). */
export const HOST_KINDS = ['desktop', 'ios', 'android', 'desktopShell', 'miniprogram', 'web'] as const;
export type HostKind = (typeof HOST_KINDS)[number];

/** The global object the desktop host injects (invoke, version, notification calls). */
export const DESKTOP_BRIDGE_GLOBAL = '__ORLUNE_DESKTOP__';

/** The mobile host's bridge global: says whether it runs natively and exposes plugins by name. */
export const MOBILE_BRIDGE_GLOBAL = 'Capacitor';

/** The mobile host's local-notification plugin. */
export const LOCAL_NOTIFICATIONS_PLUGIN = 'LocalNotifications';

/** The user-agent word by which the other desktop shell makes itself known. */
export const DESKTOP_SHELL_UA_MARKER = 'OrluneShell';

/** The mobile bridge as far as the page uses it. */
export interface MobileBridge {
  isNativePlatform?: () => boolean;
  getPlatform?: () => string;
  Plugins?: Record<string, unknown>;
}

/** A notification handed to the mobile host: fired once at an instant, or repeating at a time of day. */
export interface NativeNotification {
  id: number;
  title: string;
  body: string;
  /** `at` is an ISO 8601 time; `weekday` numbers run 1 (Sunday) to 7 (Saturday). */
  schedule: { at: string } | { on: { hour: number; minute: number; weekday?: number[] } };
}

export interface PermissionStatus {
  display?: string;
}

/** The mobile host's local-notification plugin; every call answers a promise. */
export interface LocalNotificationsPlugin {
  checkPermissions(): Promise<PermissionStatus>;
  requestPermissions(): Promise<PermissionStatus>;
  getPending(): Promise<{ notifications?: Array<{ id: number }> }>;
  cancel(options: { notifications: Array<{ id: number }> }): Promise<void>;
  schedule(options: { notifications: NativeNotification[] }): Promise<unknown>;
}

type HostGlobals = Record<string, unknown>;

function globals(): HostGlobals {
  return globalThis as unknown as HostGlobals;
}

function mobileBridge(): MobileBridge | null {
  const bridge = globals()[MOBILE_BRIDGE_GLOBAL];
  return bridge && typeof bridge === 'object' ? (bridge as MobileBridge) : null;
}

function runsNatively(bridge: MobileBridge | null): boolean {
  return !!bridge && typeof bridge.isNativePlatform === 'function' && bridge.isNativePlatform() === true;
}

function mobilePlatform(bridge: MobileBridge): 'ios' | 'android' {
  try {
    return bridge.getPlatform?.() === 'ios' ? 'ios' : 'android';
  } catch {
    return 'android';
  }
}

/** The kind of host the page runs in now. */
export function hostKind(): HostKind {
  try {
    const g = globals();
    if (g[DESKTOP_BRIDGE_GLOBAL] != null) return 'desktop';
    const bridge = mobileBridge();
    if (bridge && runsNatively(bridge)) return mobilePlatform(bridge);
    const ua = String(globalThis.navigator?.userAgent ?? '');
    const appVersion = g.__APP_VERSION__;
    if (ua.includes(DESKTOP_SHELL_UA_MARKER) || (typeof appVersion === 'string' && appVersion !== ''))
      return 'desktopShell';
    if (ua.includes('miniProgram')) return 'miniprogram';
  } catch {
    /* any error while testing means plain web */
  }
  return 'web';
}

/** True inside the native mobile host, whose system notifications take over the reminders. */
export function isNativeMobile(): boolean {
  const kind = hostKind();
  return kind === 'ios' || kind === 'android';
}

/** The mobile host's local-notification plugin, or null outside the native mobile host. */
export function localNotifications(): LocalNotificationsPlugin | null {
  if (!isNativeMobile()) return null;
  const plugin = mobileBridge()?.Plugins?.[LOCAL_NOTIFICATIONS_PLUGIN];
  return plugin && typeof plugin === 'object' ? (plugin as LocalNotificationsPlugin) : null;
}
