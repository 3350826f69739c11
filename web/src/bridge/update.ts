/**
 * The update check: asking the maker's service whether a newer version exists for this host,
 * automatically once a day after start-up and on demand from the settings card, and handing
 * the download address to the host's way of installing it.
 *
 * Build setting: `VITE_UPDATE_CHECK_URL`, the full address of the check; empty means the
 * service's "/api/update/check" (see service.ts for the base).
 */
import {
  PLUGINS,
  UPDATE_INSTALL_FLAG,
  desktopBridge,
  desktopShell,
  hostKind,
  mobilePlugin,
  openOutside,
  platformValue,
  programVersion,
} from './host';
import { PRODUCT, serviceUrl } from './service';

/** Time of the last automatic check, milliseconds since 1970 as decimal text. */
export const CHECK_AT_KEY = 'oln_update_check_at';
/** The version the user put off with "稍后再说". */
export const SKIP_VERSION_KEY = 'oln_update_skip_ver';

export const AUTO_CHECK_DELAY_MS = 4000;
export const CHECK_INTERVAL_MS = 86_400_000;
const REQUEST_TIMEOUT_MS = 20_000;

/** The members of the service's answer that the app reads. */
export interface UpdateAnswer {
  hasUpdate: boolean;
  forceUpdate: boolean;
  version: string;
  changelog: string;
  downloadUrl: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The service's answer as the app reads it, or null when it is not an object. */
export function readAnswer(value: unknown): UpdateAnswer | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const a = value as Record<string, unknown>;
  return {
    hasUpdate: a.hasUpdate === true,
    forceUpdate: a.forceUpdate === true,
    version: text(a.version),
    changelog: text(a.changelog),
    downloadUrl: text(a.downloadUrl),
  };
}

export function updateCheckUrl(): string {
  const configured = (import.meta.env as Record<string, string | undefined>).VITE_UPDATE_CHECK_URL?.trim();
  return configured || serviceUrl('/api/update/check');
}

/**
 * POSTs the check with this host's platform and version. A failed request, an answer that is
 * not JSON or any other error gives null.
 */
export async function requestUpdate(): Promise<UpdateAnswer | null> {
  const controller = typeof AbortController === 'function' ? new AbortController() : null;
  const timer = controller ? setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS) : null;
  try {
    const body = JSON.stringify({
      product: PRODUCT,
      platform: platformValue(),
      currentVersion: await programVersion(),
    });
    const response = await fetch(updateCheckUrl(), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      signal: controller?.signal,
    });
    return readAnswer(JSON.parse(await response.text()));
  } catch {
    return null;
  } finally {
    if (timer !== null) clearTimeout(timer);
  }
}

// The two keys are plain text, not AppState parts; a storage error counts as an empty key.
function readKey(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    /* ignored: the check goes on as if the key were empty */
  }
}

/** Remembers a version the user put off; it is not offered again automatically. */
export function skipVersion(version: string): void {
  writeKey(SKIP_VERSION_KEY, version);
}

/**
 * Whether a day has passed since the last automatic check. The stored text is read as a
 * decimal integer (missing or unreadable counts as 0, which is always due):
 * checkIsDue("1000", 1000 + 86_399_999) → false; checkIsDue("1000", 1000 + 86_400_000) → true.
 */
export function checkIsDue(stored: string | null, now: number): boolean {
  const last = Number.parseInt(stored ?? '', 10);
  if (!Number.isFinite(last) || last === 0) return true;
  return now - last >= CHECK_INTERVAL_MS;
}

/** Whether the automatic check shows an answer: a forced update always, else unless put off. */
export function shouldOffer(answer: UpdateAnswer | null, skipped: string | null): answer is UpdateAnswer {
  if (!answer?.hasUpdate) return false;
  return answer.forceUpdate || skipped !== answer.version;
}

/** True while the first-run guide or any modal dialog covers the page. */
export function modalShowing(doc: Document = document): boolean {
  const open = Array.from(doc.querySelectorAll<HTMLElement>('[aria-modal="true"], #guideOverlay'));
  return open.some((el) => !el.closest('[hidden]') && el.getClientRects().length > 0);
}

export interface AutoCheckDeps {
  now: () => number;
  request: () => Promise<UpdateAnswer | null>;
  show: (answer: UpdateAnswer) => void;
  blocked: () => boolean;
}

/** One automatic check; resolves once it has finished (or was skipped). */
export async function autoUpdateCheck(deps: AutoCheckDeps): Promise<void> {
  if (deps.blocked()) return;
  if (hostKind() === 'web') return;
  const now = deps.now();
  if (!checkIsDue(readKey(CHECK_AT_KEY), now)) return;
  // Stored before sending, so a failed check also waits a day.
  writeKey(CHECK_AT_KEY, String(now));
  const answer = await deps.request();
  if (shouldOffer(answer, readKey(SKIP_VERSION_KEY))) deps.show(answer);
}

/**
 * Schedules the automatic check 4 seconds after start-up. The dialog's code is loaded only
 * when there is something to show, so the check adds nothing to start-up.
 */
export function scheduleAutoUpdateCheck(delay: number = AUTO_CHECK_DELAY_MS): void {
  setTimeout(() => {
    void autoUpdateCheck({
      now: Date.now,
      request: requestUpdate,
      blocked: () => modalShowing(),
      show: (answer) => void import('./updateDialog').then((m) => m.showUpdateDialog(answer)),
    }).catch(() => undefined);
  }, delay);
}

// ---- installation -------------------------------------------------------------------------

/** Bytes to base64 in slices, so a large installer does not overflow the argument list. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

interface FilesystemPlugin {
  writeFile?: (o: { path: string; data: string; directory: string }) => Promise<unknown>;
}
interface UpdateInstallPlugin {
  installApk?: (o: { path: string }) => Promise<unknown>;
}

export const APK_NAME = 'orlune-update.apk';

/** The Android app's in-app path: download, write to the cache folder, hand to the installer. */
async function installInApp(url: string): Promise<void> {
  const response = await fetch(url);
  if (!response.ok) throw new Error('download failed: ' + response.status);
  const data = bytesToBase64(new Uint8Array(await response.arrayBuffer()));
  const fsPlugin = mobilePlugin<FilesystemPlugin>(PLUGINS.filesystem);
  if (typeof fsPlugin?.writeFile !== 'function') throw new Error('no file system plugin');
  await fsPlugin.writeFile({ path: APK_NAME, data, directory: 'CACHE' });
  const installer = mobilePlugin<UpdateInstallPlugin>(PLUGINS.updateInstall);
  if (typeof installer?.installApk !== 'function') throw new Error('no UpdateInstall plugin');
  await installer.installApk({ path: 'CACHE/' + APK_NAME });
}

function announcesInAppInstall(): boolean {
  try {
    return !!(globalThis as unknown as Record<string, unknown>)[UPDATE_INSTALL_FLAG];
  } catch {
    return false;
  }
}

/**
 * Installs the update at an address the way this host can: the other desktop shell's
 * downloadUpdate, the desktop host's `download_and_open`, the Android app's in-app install;
 * when that fails, or on any other host, the address is opened outside the program. Resolves
 * once the host has answered (no message is shown either way).
 */
export async function installUpdate(url: string): Promise<void> {
  if (!url) return;
  const kind = hostKind();
  const shell = desktopShell();
  try {
    if (kind === 'desktopShell' && typeof shell?.downloadUpdate === 'function') {
      await shell.downloadUpdate(url);
      return;
    }
    if (kind === 'desktop') {
      const bridge = desktopBridge();
      if (typeof bridge?.invoke !== 'function') throw new Error('no invoke call');
      await bridge.invoke('download_and_open', { url });
      return;
    }
    if (kind === 'android' && announcesInAppInstall()) {
      await installInApp(url);
      return;
    }
  } catch {
    /* falls through to opening the address outside */
  }
  openOutside(url);
}
