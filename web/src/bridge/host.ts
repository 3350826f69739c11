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

/**
 * True when the desktop bridge is the one the desktop host injects: an object with an `invoke`
 * function. A page element with `id="__ORLUNE_DESKTOP__"` also shows up as that global in a plain
 * browser, and must not make the page think it runs on the desktop.
 */
function isDesktopBridge(v: unknown): boolean {
  return (
    typeof v === 'object' &&
    v !== null &&
    !(typeof Element !== 'undefined' && v instanceof Element) &&
    typeof (v as { invoke?: unknown }).invoke === 'function'
  );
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
    if (isDesktopBridge(g[DESKTOP_BRIDGE_GLOBAL])) return 'desktop';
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

// ---- facilities ---------------------------------------------------------------------------

/**
 * The version this build carries (the project version of the root CMakeLists.txt, handed in
 * by the build; "0.0.0" in bundles made without the app's build settings, such as the
 * benchmarks'); hosts that know their own version answer theirs.
 */
export const BUILTIN_VERSION: string = typeof __ORLUNE_VERSION__ === 'string' ? __ORLUNE_VERSION__ : '0.0.0';
/** Appended to the built-in version on the plain web host, where no host names a version. */
export const WEB_BUILD_SUFFIX = '+bd41987';
/** When this build was made (shown in the settings card). */
export const BUILD_TIME = '2026-09-14T12:24:39.233Z';

/** The other desktop shell's bridge global (downloadUpdate, saveImageToGallery, shareCardToClipboard). */
export const DESKTOP_SHELL_GLOBAL = '__ORLUNE_SHELL__';
/** The flag the Android app sets when it can install an update from inside the app. */
export const UPDATE_INSTALL_FLAG = '__UPDATE_INSTALL__';

/** Names of the mobile host's plugins. */
export const PLUGINS = {
  nativeBridge: 'NativeBridge',
  updateInstall: 'UpdateInstall',
  wechatLogin: 'WechatLogin',
  douyinLogin: 'DouyinLogin',
  appInfo: 'App',
  filesystem: 'Filesystem',
  localNotifications: LOCAL_NOTIFICATIONS_PLUGIN,
} as const;

const buildEnv = (import.meta.env ?? {}) as Record<string, string | undefined>;

/**
 * The `platform` value sent to the service for each host kind. The two desktop programs'
 * words are build settings agreed with the service (`VITE_DESKTOP_PLATFORM`,
 * `VITE_DESKTOP_SHELL_PLATFORM`).
 */
export function platformValue(kind: HostKind = hostKind()): string {
  switch (kind) {
    case 'desktop':
      return buildEnv.VITE_DESKTOP_PLATFORM?.trim() || 'linux';
    case 'desktopShell':
      return buildEnv.VITE_DESKTOP_SHELL_PLATFORM?.trim() || 'desktop-shell';
    case 'ios':
    case 'android':
    case 'miniprogram':
    case 'web':
      return kind;
  }
}

/**
 * The desktop host's bridge: three calls, each answering a promise (rejected with a text), and
 * the service address when the host's build names one for the page.
 */
export interface DesktopBridge {
  invoke?: (command: string, args: Record<string, string>) => Promise<unknown>;
  version?: () => Promise<unknown>;
  notification?: (options: { title: string; body: string }) => Promise<unknown>;
  serviceBase?: unknown;
}

/** The other desktop shell's global; each call answers a promise. */
export interface DesktopShell {
  downloadUpdate?: (url: string) => Promise<unknown>;
  saveImageToGallery?: (base64: string, fileName: string) => Promise<unknown>;
  shareCardToClipboard?: (base64: string) => Promise<unknown>;
}

function objectGlobal<T>(name: string): T | null {
  try {
    const value = globals()[name];
    return value && typeof value === 'object' ? (value as T) : null;
  } catch {
    return null;
  }
}

/** The desktop bridge, or null outside the desktop host. */
export function desktopBridge(): DesktopBridge | null {
  return hostKind() === 'desktop' ? objectGlobal<DesktopBridge>(DESKTOP_BRIDGE_GLOBAL) : null;
}

/** The service address the desktop host hands the page, or "" when it names none. */
export function hostServiceBase(): string {
  try {
    const base = desktopBridge()?.serviceBase;
    return typeof base === 'string' ? base.trim() : '';
  } catch {
    return '';
  }
}

/** The other desktop shell's global, or null outside that shell (or when it offers none). */
export function desktopShell(): DesktopShell | null {
  return hostKind() === 'desktopShell' ? objectGlobal<DesktopShell>(DESKTOP_SHELL_GLOBAL) : null;
}

/** A plugin of the native mobile host by name, or null (not in the mobile host, or not offered). */
export function mobilePlugin<T>(name: string): T | null {
  if (!isNativeMobile()) return null;
  try {
    const plugin = mobileBridge()?.Plugins?.[name];
    return plugin && typeof plugin === 'object' ? (plugin as T) : null;
  } catch {
    return null;
  }
}

const isFn = (f: unknown): f is (...args: never[]) => unknown => typeof f === 'function';

/** `__APP_VERSION__` when it is a non-empty text, else the built-in version. */
function globalVersion(): string {
  try {
    const v = globals().__APP_VERSION__;
    if (typeof v === 'string' && v !== '') return v;
  } catch {
    /* unreadable: the built-in version */
  }
  return BUILTIN_VERSION;
}

/** The program version as the current host knows it; never fails. */
export async function programVersion(): Promise<string> {
  const kind = hostKind();
  try {
    if (kind === 'desktop') {
      const bridge = desktopBridge();
      if (!isFn(bridge?.version)) return BUILTIN_VERSION;
      const v = await bridge.version();
      return typeof v === 'string' && v !== '' ? v : BUILTIN_VERSION;
    }
    if (kind === 'ios' || kind === 'android') {
      const app = mobilePlugin<{ getInfo?: () => Promise<{ version?: unknown }> }>(PLUGINS.appInfo);
      if (!isFn(app?.getInfo)) return BUILTIN_VERSION;
      const info = await app.getInfo();
      const v = info?.version;
      return typeof v === 'string' && v !== '' ? v : BUILTIN_VERSION;
    }
    if (kind === 'desktopShell') return globalVersion();
  } catch {
    /* a failing host call gives the built-in version */
  }
  return BUILTIN_VERSION;
}

/**
 * Shows a notification at once: through the desktop bridge on the desktop host (no permission
 * needed there), elsewhere through the browser's notifications when they are permitted.
 * Errors are ignored. (The mobile host's notifications are scheduled ahead, see reminders.)
 */
export function showNotification(title: string, body: string): void {
  try {
    if (hostKind() === 'desktop') {
      const bridge = desktopBridge();
      if (isFn(bridge?.notification)) bridge.notification({ title, body })?.catch?.(() => undefined);
      return;
    }
    if (typeof Notification !== 'undefined' && Notification.permission === 'granted') {
      new Notification(title, { body });
    }
  } catch {
    /* no notification on this host */
  }
}

let permissionAsker: (() => void) | null = null;

/**
 * Outside the mobile host: at the first click anywhere in the page (once per page load), asks
 * for notification permission if the browser has never asked. Errors are ignored.
 */
export function requestPermissionOnFirstClick(): void {
  if (permissionAsker || isNativeMobile() || typeof document === 'undefined') return;
  permissionAsker = () => {
    try {
      if (typeof Notification !== 'undefined' && Notification.permission === 'default') {
        const answer = Notification.requestPermission() as Promise<NotificationPermission> | undefined;
        answer?.catch?.(() => undefined);
      }
    } catch {
      /* the answer is not used */
    }
  };
  document.addEventListener('click', permissionAsker, { once: true, capture: true });
}

/** Opens an outside address in a new window without an opener; if that throws, goes there. */
export function openOutside(url: string): void {
  try {
    window.open(url, '_blank', 'noopener');
  } catch {
    try {
      window.location.href = url;
    } catch {
      /* nowhere to go */
    }
  }
}

/** The failure of a host facility that is not there. */
export class HostUnavailable extends Error {}

/**
 * Hands a picture (base64, no data-URL prefix) and a text to the host's share facility:
 * NativeBridge.shareImage on the mobile host, `share_image` on the desktop host, the clipboard
 * call of the other desktop shell. Null when this host has no native share (the browser's own
 * ways are the caller's to choose); otherwise the host's promise.
 */
export function nativeShareImage(base64: string, text: string): Promise<unknown> | null {
  const kind = hostKind();
  if (kind === 'ios' || kind === 'android') {
    const plugin = mobilePlugin<{ shareImage?: (o: { base64: string; text: string }) => Promise<unknown> }>(
      PLUGINS.nativeBridge,
    );
    if (!isFn(plugin?.shareImage)) return Promise.reject(new HostUnavailable('NativeBridge 未就绪'));
    return plugin.shareImage({ base64, text });
  }
  if (kind === 'desktop') {
    const bridge = desktopBridge();
    if (!isFn(bridge?.invoke)) return Promise.reject(new HostUnavailable('桌面桥接未就绪'));
    return bridge.invoke('share_image', { base64, text });
  }
  const shell = desktopShell();
  if (isFn(shell?.shareCardToClipboard)) return shell.shareCardToClipboard(base64);
  return null;
}

/**
 * Saves a picture through the host: NativeBridge.saveImage (base64 only) on the mobile host,
 * `save_image_to_gallery` on the desktop host, the other shell's saveImageToGallery. Null when
 * the host has none, and the caller downloads the picture instead.
 */
export function nativeSaveImage(base64: string, fileName: string): Promise<unknown> | null {
  const kind = hostKind();
  if (kind === 'ios' || kind === 'android') {
    const plugin = mobilePlugin<{ saveImage?: (o: { base64: string }) => Promise<unknown> }>(PLUGINS.nativeBridge);
    if (!isFn(plugin?.saveImage)) return Promise.reject(new HostUnavailable('NativeBridge 未就绪'));
    return plugin.saveImage({ base64 });
  }
  if (kind === 'desktop') {
    const bridge = desktopBridge();
    if (!isFn(bridge?.invoke)) return Promise.reject(new HostUnavailable('桌面桥接未就绪'));
    return bridge.invoke('save_image_to_gallery', { base64, fileName });
  }
  const shell = desktopShell();
  if (isFn(shell?.saveImageToGallery)) return shell.saveImageToGallery(base64, fileName);
  return null;
}

/** A sign-in plugin of the mobile host ("WechatLogin", "DouyinLogin"), or null elsewhere. */
export function signInPlugin<T>(name: typeof PLUGINS.wechatLogin | typeof PLUGINS.douyinLogin): T | null {
  return mobilePlugin<T>(name);
}
