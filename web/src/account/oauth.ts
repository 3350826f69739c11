/**
 * WeChat and Douyin sign-in. Both follow the authorization-code pattern: the provider hands
 * the page a one-time code, the service exchanges it and answers the account's id. How the
 * code is obtained depends on the host: the mobile app's plugins, the WeChat mini program, or
 * the providers' web pages (a QR box for WeChat, a framed or full-page authorization for
 * Douyin). Codes that come back through the address are taken once, at page start, and only
 * with the state this device stored less than 10 minutes before.
 *
 * Build settings (values belong to the deployment): `VITE_WX_WEB_APPID`, `VITE_WX_QR_SCRIPT`,
 * `VITE_WX_MINI_SCRIPT`, `VITE_DOUYIN_CLIENT_KEY`, `VITE_DOUYIN_AUTH_URL`, `VITE_SITE_ORIGIN`.
 */
import { hostKind, mobilePlugin, PLUGINS, platformValue } from '../bridge/host';
import { PRODUCT, serviceBase } from '../bridge/service';
import { isPlainObject } from '../core/guards';
import { KEY_DOUYIN_WEB_STATE, KEY_GUIDE_AGREED, KEY_WECHAT_WEB_STATE } from '../core/keys';
import { hasNoUserData, isFreshInstall } from '../core/state';
import { readText, removeValue, writeText } from '../core/storage';
import { showToast } from '../core/toast';
import { finishPendingGuide, guidePhase, showPendingGuide, signInStatus, type SignInKind } from '../guide/flow';
import {
  accountCall,
  ensureSession,
  mine,
  saveMine,
  syncAccount,
  type AccountAnswer,
  type AccountFailure,
} from './client';

// ---- settings -----------------------------------------------------------------------------------

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;
const setting = (name: string, fallback: string): string => env[name]?.trim() || fallback;

export const OAUTH_SETTINGS = {
  /** WeChat's web application id (18 characters). */
  wxWebAppId: setting('VITE_WX_WEB_APPID', 'wx0rlune0000000001'),
  wxQrScript: setting('VITE_WX_QR_SCRIPT', 'https://res.wx.qq.com/connect/zh_CN/htmledition/js/wxLogin.js'),
  wxMiniScript: setting('VITE_WX_MINI_SCRIPT', 'https://res.wx.qq.com/open/js/jweixin-1.6.0.js'),
  /** Douyin's client key (16 lower-case letters and digits). */
  douyinClientKey: setting('VITE_DOUYIN_CLIENT_KEY', 'aw0rlune00000001'),
  douyinAuthUrl: setting('VITE_DOUYIN_AUTH_URL', 'https://open.douyin.com/platform/oauth/connect/'),
} as const;

/**
 * The maker's web site (agreements page, the Douyin return page). `VITE_SITE_ORIGIN`, else the
 * page's own origin on the web, else the service's origin (the desktop host's page has none).
 */
export function siteOrigin(): string {
  const configured = env.VITE_SITE_ORIGIN?.trim().replace(/\/+$/, '');
  if (configured) return configured;
  const loc = globalThis.location;
  if (loc && (loc.protocol === 'http:' || loc.protocol === 'https:')) return loc.origin;
  try {
    return new URL(serviceBase()).origin;
  } catch {
    return '';
  }
}

/** Origins whose messages the page takes (the Douyin return page's). */
export const acceptedOrigins = (): string[] => [siteOrigin()];

export const douyinCallbackUrl = (): string => siteOrigin() + '/api/douyin/callback';

/** The page WeChat sends the browser back to after the QR sign-in: the service base and "/". */
export function wechatRedirectUrl(): string {
  return (serviceBase() || globalThis.location?.origin || '') + '/';
}

/** In the mini program (its user agent says "miniProgram", in any letter case). */
export function inMiniProgram(): boolean {
  try {
    return /miniprogram/i.test(String(globalThis.navigator?.userAgent ?? ''));
  } catch {
    return false;
  }
}

// ---- states ---------------------------------------------------------------------------------------

/** How long a stored state stays good. */
export const STATE_LIFETIME_MS = 600_000;

export interface StoredState {
  s: string;
  t: number;
}

/**
 * A fresh state text: random base-36 digits (from the platform's secure random source) and the
 * time in base 36, e.g. "k3j9x0q2mfa" + "m4x1c2d3"; `prefix` "login." or "login.f." for Douyin.
 */
export function newStateText(prefix = '', now: number = Date.now()): string {
  let fraction = Math.random();
  try {
    const words = globalThis.crypto.getRandomValues(new Uint32Array(2));
    // 52 random bits as a fraction in [0, 1).
    fraction = ((words[0]! >>> 12) * 2 ** 32 + words[1]!) / 2 ** 52;
  } catch {
    /* no secure source: the plain random fraction */
  }
  return prefix + fraction.toString(36).slice(2) + now.toString(36);
}

/**
 * True when a returned state is the one stored, and the stored one is less than 10 minutes
 * old. stateAccepted({s: "a", t: 0}, "a", 599_999) → true; at 600_000 → false.
 */
export function stateAccepted(stored: StoredState | null, returned: string | null, now: number): boolean {
  if (!stored || !returned || stored.s !== returned) return false;
  return now - stored.t < STATE_LIFETIME_MS;
}

function storeState(key: string, s: string, now: number): void {
  writeText(key, JSON.stringify({ s, t: now }));
}

/** The stored state under a key, which is removed (a state is used at most once). */
export function takeStoredState(key: string): StoredState | null {
  const text = readText(key);
  if (text === null) return null;
  removeValue(key);
  try {
    const v: unknown = JSON.parse(text);
    return isPlainObject(v) && typeof v.s === 'string' && typeof v.t === 'number' ? { s: v.s, t: v.t } : null;
  } catch {
    return null;
  }
}

function agree(): void {
  writeText(KEY_GUIDE_AGREED, '1');
}

// ---- applying a sign-in -----------------------------------------------------------------------------

const textOf = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

const NAMES = {
  wx: { bound: 'wxBound', signedIn: '已微信登录 ✓', label: '微信', conflict: 'wx_bound_conflict', rebind: 'wx-rebind' },
  dy: {
    bound: 'dyBound',
    signedIn: '已抖音登录 ✓',
    label: '抖音',
    conflict: 'douyin_bound_conflict',
    rebind: 'douyin-rebind',
  },
} as const;

/** "已微信登录 ✓ mum 会员号 100023": the status after a sign-in, with what is known. */
export function signedInText(kind: SignInKind): string {
  const m = mine();
  let text: string = NAMES[kind].signedIn;
  if (textOf(m.username)) text += ' ' + m.username;
  if (textOf(m.numId)) text += ' 会员号 ' + m.numId;
  return text;
}

/** Shows the status in an open guide card; without one, as a passing message. */
function tellSignedIn(kind: SignInKind, toast: boolean): void {
  const text = signedInText(kind);
  if (!signInStatus(kind, text) && toast) showToast(text);
}

const deviceHasNoData = (): boolean => isFreshInstall() || hasNoUserData();

/** A successful login answer: the device takes the account (the answer must name its id). */
async function applyLogin(kind: SignInKind, answer: AccountAnswer): Promise<boolean> {
  const anonId = textOf(answer.anonId);
  if (!anonId) return false;
  const m = mine();
  m.anonId = anonId;
  m[NAMES[kind].bound] = true;
  if (kind === 'wx') m.wxEverLogin = true;
  for (const k of ['numId', 'inviteCode'] as const) {
    const v = answer[k];
    if (textOf(v) || typeof v === 'number') m[k] = String(v);
  }
  saveMine();
  // Without a guide the user still learns that the sign-in worked.
  tellSignedIn(kind, guidePhase() === 'none');
  if (answer.isNew === true && deviceHasNoData()) showPendingGuide();
  else finishPendingGuide();
  if (await syncAccount({ takeWxBound: kind === 'wx' })) tellSignedIn(kind, false);
  return true;
}

function failLogin(kind: SignInKind, f: AccountFailure | null): false {
  // The routine's own failures (no service, a time-out, a wait) are always told.
  const own = f && (f.error === 'network' || f.error === 'timeout' || f.retryAfter !== undefined || f.status === 429);
  if (kind === 'dy') showToast(f?.message ?? '抖音登录失败，请重试');
  else if (own && f?.message) showToast(f.message);
  showPendingGuide();
  return false;
}

/** Asks before moving a binding that belongs to another account to this one. */
async function rebind(kind: SignInKind, answer: AccountAnswer): Promise<boolean> {
  const label = NAMES[kind].label;
  const tail =
    textOf(answer.boundNumTail) ?? (typeof answer.boundNumTail === 'number' ? String(answer.boundNumTail) : '');
  const question =
    `该${label}当前绑定其他账号` +
    (tail ? `（会员号尾号 ${tail}）` : '') +
    `。改绑到当前账号后，原账号将失去${label}登录（未注册账号的游客档将被回收）。确定改绑？`;
  if (!confirm(question)) {
    showToast('已保持当前账号，未改绑');
    showPendingGuide();
    return false;
  }
  const noSession = await ensureSession();
  const r =
    noSession ??
    (await accountCall(NAMES[kind].rebind, { ticket: answer.rebindTicket, anonId: mine().anonId, product: PRODUCT }));
  if (!r.ok) {
    showToast(r.message ?? `改绑失败，请重新点${label}登录`);
    showPendingGuide();
    return false;
  }
  if (!textOf(r.answer.anonId)) {
    showToast('改绑失败，请重试');
    showPendingGuide();
    return false;
  }
  const m = mine();
  m[NAMES[kind].bound] = true;
  showToast(`${label}已改绑到当前账号 ✓`);
  saveMine();
  tellSignedIn(kind, false);
  finishPendingGuide();
  if (kind === 'wx') await syncAccount({ takeWxBound: true });
  else {
    const synced = await accountCall('sync');
    if (synced.ok && typeof synced.answer.douyinBound === 'boolean') {
      m.dyBound = synced.answer.douyinBound;
      saveMine();
    }
  }
  tellSignedIn(kind, false);
  return true;
}

export type WechatCall = 'wx-login' | 'wx-app-login' | 'wx-web-login';

/**
 * Exchanges a provider's code for the account: the device takes its id, the guide is
 * finished (or shown for a new account on an empty device), a binding conflict asks to
 * re-bind. Answers whether the device is now signed in with it.
 */
export async function loginWithCode(
  kind: SignInKind,
  call: WechatCall | 'douyin-login',
  code: string,
  channel?: 'web' | 'app',
): Promise<boolean> {
  const body: Record<string, unknown> = { code, anonId: mine().anonId, product: PRODUCT, platform: platformValue() };
  if (channel) body.channel = channel;
  const r = await accountCall(call, body);
  if (r.ok) return (await applyLogin(kind, r.answer)) || failLogin(kind, null);
  if (r.error === NAMES[kind].conflict && r.answer.rebindTicket != null) return rebind(kind, r.answer);
  return failLogin(kind, r);
}

// ---- WeChat ------------------------------------------------------------------------------------------

interface LoginPlugin {
  login?: () => Promise<{ code?: unknown } | undefined>;
}

const scriptLoads = new Map<string, Promise<void>>();

/** Loads an outside script once; rejects when it cannot be loaded. */
export function loadScript(src: string): Promise<void> {
  let p = scriptLoads.get(src);
  if (!p) {
    p = new Promise<void>((resolve, reject) => {
      const el = document.createElement('script');
      el.src = src;
      el.async = true;
      el.onload = () => resolve();
      el.onerror = () => {
        scriptLoads.delete(src);
        el.remove();
        reject(new Error('script failed: ' + src));
      };
      document.head.appendChild(el);
    });
    scriptLoads.set(src, p);
  }
  return p;
}

type MiniProgram = { navigateTo?: (o: { url: string; fail?: () => void }) => void };
const miniProgram = (): MiniProgram | null => {
  const wx = (globalThis as { wx?: { miniProgram?: MiniProgram } }).wx;
  return wx?.miniProgram && typeof wx.miniProgram.navigateTo === 'function' ? wx.miniProgram : null;
};

async function wechatInMiniProgram(): Promise<void> {
  if (!miniProgram()) {
    try {
      await loadScript(OAUTH_SETTINGS.wxMiniScript);
    } catch {
      showToast('微信组件加载失败，请重试');
      return;
    }
  }
  const mp = miniProgram();
  const failed = () => showToast('微信登录跳转失败，请重试');
  if (!mp) return failed();
  try {
    // The mini program signs in natively and opens this page again with `wxCode`.
    mp.navigateTo!({ url: '/pages/index/index', fail: failed });
  } catch {
    failed();
  }
}

const WECHAT_PLUGIN_ERRORS: Record<string, string> = {
  wechat_not_installed: '未安装微信，无法微信登录',
  user_cancel: '已取消微信登录',
  'auth_failed_-1': '微信授权失败，请检查微信版本后重试',
};
const DOUYIN_PLUGIN_ERRORS: Record<string, string> = {
  douyin_not_installed: '未安装抖音，无法抖音登录',
  user_cancel: '已取消抖音登录',
};

const errorText = (e: unknown): string =>
  e instanceof Error ? e.message : typeof e === 'string' ? e : String((e as { message?: unknown })?.message ?? '');

async function wechatInApp(): Promise<boolean> {
  const plugin = mobilePlugin<LoginPlugin>(PLUGINS.wechatLogin);
  if (typeof plugin?.login !== 'function') {
    showToast('当前版本不支持微信登录，请更新 App');
    return false;
  }
  showToast('正在打开微信…');
  let result: { code?: unknown } | undefined;
  try {
    result = await plugin.login();
  } catch (e) {
    showToast(WECHAT_PLUGIN_ERRORS[errorText(e)] ?? '微信登录失败，请重试');
    return false;
  }
  const code = textOf(result?.code);
  if (!code) {
    showToast('微信授权失败，请重试');
    return false;
  }
  return loginWithCode('wx', 'wx-app-login', code);
}

/**
 * The WeChat sign-in for this host: through the mini program, the app's plugin, or the QR box
 * elsewhere. Marks WeChat sign-in as wanted on this device.
 */
export async function startWechatSignIn(): Promise<void> {
  const m = mine();
  m.wxOptOut = false;
  m.wxEverLogin = true;
  saveMine();
  const kind = hostKind();
  if (inMiniProgram()) return wechatInMiniProgram();
  if (kind === 'ios' || kind === 'android') {
    await wechatInApp();
    return;
  }
  const state = newStateText();
  storeState(KEY_WECHAT_WEB_STATE, state, Date.now());
  const { openWechatQrBox } = await import('./oauthBox');
  await openWechatQrBox(state);
}

// ---- Douyin ------------------------------------------------------------------------------------------

/** Douyin's authorization address for a state. */
export function douyinAuthAddress(state: string): string {
  const q = [
    ['client_key', OAUTH_SETTINGS.douyinClientKey],
    ['response_type', 'code'],
    ['scope', 'user_info'],
    ['redirect_uri', douyinCallbackUrl()],
    ['state', state],
  ]
    .map(([k, v]) => `${k}=${encodeURIComponent(v!)}`)
    .join('&');
  return OAUTH_SETTINGS.douyinAuthUrl + (OAUTH_SETTINGS.douyinAuthUrl.includes('?') ? '&' : '?') + q;
}

/**
 * The scale of the 800 × 620 authorization frame in a window:
 * min((width − 56) / 800, (height − 132) / 620, 1). douyinFrameScale(456, 800) → 0.5.
 */
export function douyinFrameScale(width: number, height: number): number {
  return Math.min((width - 56) / 800, (height - 132) / 620, 1);
}

/** Leaves the page for Douyin's authorization; it comes back with `dy_code` and `dy_state`. */
export function douyinFullPage(): void {
  try {
    const state = newStateText('login.');
    storeState(KEY_DOUYIN_WEB_STATE, state, Date.now());
    window.location.assign(douyinAuthAddress(state));
  } catch {
    showToast('抖音登录跳转失败，请重试');
  }
}

async function douyinInApp(): Promise<boolean> {
  const plugin = mobilePlugin<LoginPlugin>(PLUGINS.douyinLogin);
  if (typeof plugin?.login !== 'function') {
    showToast('当前版本不支持抖音登录，请更新 App');
    return false;
  }
  let result: { code?: unknown } | undefined;
  try {
    result = await plugin.login();
  } catch (e) {
    showToast(DOUYIN_PLUGIN_ERRORS[errorText(e)] ?? '抖音登录失败，请重试');
    return false;
  }
  const code = textOf(result?.code);
  if (!code) {
    showToast('抖音登录失败，请重试');
    return false;
  }
  return loginWithCode('dy', 'douyin-login', code, 'app');
}

/** The state of the framed Douyin authorization, kept in memory while its box is open. */
let popupState: string | null = null;
let closePopup: (() => void) | null = null;

/** The Douyin sign-in for this host: the app's plugin, or the framed / full-page authorization. */
export async function startDouyinSignIn(): Promise<void> {
  if (inMiniProgram()) {
    showToast('当前环境不支持抖音登录，请用微信登录或账号登录');
    return;
  }
  const kind = hostKind();
  if (kind === 'ios' || kind === 'android') {
    await douyinInApp();
    return;
  }
  if (douyinFrameScale(window.innerWidth, window.innerHeight) < 0.5) {
    douyinFullPage();
    return;
  }
  try {
    installDouyinMessages();
    popupState = newStateText('login.f.');
    const { openDouyinBox } = await import('./oauthBox');
    closePopup = openDouyinBox(douyinAuthAddress(popupState), () => {
      closePopup = null;
    });
  } catch {
    showToast('抖音登录弹层打开失败，请重试');
  }
}

let listening = false;

/** Takes the Douyin return page's message to this page (installed once). */
export function installDouyinMessages(): void {
  if (listening) return;
  listening = true;
  window.addEventListener('message', (ev: MessageEvent) => void onDouyinMessage(ev));
}

/** Handles a message of the Douyin return page; anything else is ignored. */
export async function onDouyinMessage(ev: Pick<MessageEvent, 'origin' | 'data'>): Promise<void> {
  if (!acceptedOrigins().includes(ev.origin)) return;
  const data: unknown = ev.data;
  if (!isPlainObject(data)) return;
  if (data.type !== 'orlune-douyin-code' && data.type !== 'orlune-douyin-error') return;
  closePopup?.();
  closePopup = null;
  if (data.type === 'orlune-douyin-error') {
    popupState = null;
    showToast(data.error === 'no_code' ? '抖音授权未完成，请重试' : '抖音授权失败：' + String(data.error ?? ''));
    showPendingGuide();
    return;
  }
  const held = popupState;
  popupState = null;
  const code = textOf(data.code);
  if (!held || data.state !== held || !code) {
    showToast('登录校验失败，请重新发起抖音登录');
    return;
  }
  await loginWithCode('dy', 'douyin-login', code, 'web');
}

// ---- returns at page start ------------------------------------------------------------------------

/** Removes query members from the address without reloading. */
function dropQuery(names: string[]): void {
  try {
    const url = new URL(window.location.href);
    let changed = false;
    for (const n of names) {
      if (url.searchParams.has(n)) {
        url.searchParams.delete(n);
        changed = true;
      }
    }
    if (changed) history.replaceState(history.state, '', url.pathname + url.search + url.hash);
  } catch {
    /* the address stays as it is */
  }
}

/**
 * Takes a sign-in that returns to the page through its address, once: `wxCode` from the mini
 * program, `code` + `state` from the WeChat QR page, `dy_code` + `dy_state` from Douyin's
 * full-page authorization. The stored states are removed at every page start. Answers the
 * sign-in's outcome, or null when no sign-in is returning.
 */
export function takeSignInReturn(now: number = Date.now()): Promise<boolean> | null {
  let query: URLSearchParams;
  try {
    query = new URLSearchParams(window.location.search);
  } catch {
    return null;
  }
  const wxState = takeStoredState(KEY_WECHAT_WEB_STATE);
  const dyState = takeStoredState(KEY_DOUYIN_WEB_STATE);
  let outcome: Promise<boolean> | null = null;

  const wxCode = query.get('wxCode');
  if (wxCode !== null) {
    dropQuery(['wxCode']);
    const m = mine();
    if (wxCode && m.wxEverLogin === true && m.wxOptOut !== true) outcome = loginWithCode('wx', 'wx-login', wxCode);
  }
  const code = query.get('code');
  const state = query.get('state');
  if (code !== null && state !== null) {
    dropQuery(['code', 'state']);
    if (!outcome && code && stateAccepted(wxState, state, now)) outcome = loginWithCode('wx', 'wx-web-login', code);
  }
  const dyCode = query.get('dy_code');
  const dyReturned = query.get('dy_state');
  if (dyCode !== null || dyReturned !== null) {
    dropQuery(['dy_code', 'dy_state']);
    if (!outcome && dyCode && stateAccepted(dyState, dyReturned, now))
      outcome = loginWithCode('dy', 'douyin-login', dyCode, 'web');
  }
  return outcome;
}

/** The guide's WeChat button: the agreement is stored, then the sign-in starts. */
export function wechatFromGuide(): Promise<void> {
  agree();
  return startWechatSignIn();
}

/** The guide's Douyin button. */
export function douyinFromGuide(): Promise<void> {
  agree();
  return startDouyinSignIn();
}
