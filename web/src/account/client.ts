/**
 * The account: the one routine for every call below "/api/mine/", the user-name and password
 * rules, and the account operations the first-run guide, the sign-in buttons and the mine tab
 * share (register, sign in, refresh, sign out).
 *
 * Every call answers a result value and never throws. A failure carries a code (`error`) and,
 * when there is one, a text to show (`message`): the service's own, or one of the routine's
 * for a service that cannot be reached, a time-out, a locked account and a busy service.
 * Callers show `message` or their own fallback text.
 */
import { isPlainObject } from '../core/guards';
import { announce } from '../core/hooks';
import { newAnonId } from '../core/parts';
import { AppState, savePart } from '../core/state';
import type { MineRecord } from '../core/types';
import { platformValue } from '../bridge/host';
import { PRODUCT, serviceUrl } from '../bridge/service';
import { clearSession, saveSession, tokenFor } from './session';

/** How long one account call may take before it counts as failed. */
export const ACCOUNT_TIMEOUT_MS = 20_000;

export type AccountAnswer = Record<string, unknown>;

export interface AccountSuccess {
  ok: true;
  status: number;
  /** The parsed answer. */
  answer: AccountAnswer;
}

export interface AccountFailure {
  ok: false;
  /** 0 when no answer came. */
  status: number;
  /**
   * The service's code ("wrong password", "too many attempts", …), the status number as text
   * when the answer had none, "network" (no answer, or not JSON), "timeout", or one of the
   * local checks: "input" (a rule of this module refused what was typed), "no id".
   */
  error: string;
  /** A text for the user, when the service or this routine has one. */
  message?: string;
  /** Seconds the service asked to wait (429 and 503 with Retry-After). */
  retryAfter?: number;
  answer: AccountAnswer;
}

export type AccountResult = AccountSuccess | AccountFailure;

export interface CallOptions {
  timeoutMs?: number;
  /** The token to send instead of the stored one (signing out sends the old id's token). */
  token?: string | null;
}

/** Texts of the routine's own failures. */
export const CALL_TEXTS = {
  unreachable: '无法连接服务，请检查网络后重试',
  notJson: '服务暂时不可用，请稍后重试',
  timeout: '服务响应超时，请稍后重试',
} as const;

/** Calls whose failures the service counts toward locking an account. */
const LOCKING_CALLS = new Set(['login', 'change-password', 'reset-password']);

/**
 * Seconds from a Retry-After value (a number of seconds or an HTTP date), or undefined.
 * retryAfterSeconds("120") → 120; retryAfterSeconds(null) → undefined.
 */
export function retryAfterSeconds(value: string | null, now: number = Date.now()): number | undefined {
  if (value == null || value.trim() === '') return undefined;
  const text = value.trim();
  if (/^\d+$/.test(text)) return Number(text);
  const at = Date.parse(text);
  return Number.isNaN(at) ? undefined : Math.max(0, Math.ceil((at - now) / 1000));
}

/** "45 秒", "15 分钟" (minutes rounded up from 60 seconds on). */
export function waitText(seconds: number): string {
  return seconds < 60 ? `${Math.max(1, Math.ceil(seconds))} 秒` : `${Math.ceil(seconds / 60)} 分钟`;
}

/**
 * The text for a refusal that asks the user to wait: a 429 on sign-in, password change or
 * reset means the account (or this address) is locked for a while; elsewhere, too many calls.
 * throttleText("login", 429, 900) → "尝试次数过多，账号已暂时锁定，请 15 分钟后再试".
 */
export function throttleText(call: string, status: number, seconds: number | undefined): string {
  const when = seconds === undefined ? '稍后' : ` ${waitText(seconds)}后`;
  if (status === 503) return `服务繁忙，请${when}再试`;
  if (LOCKING_CALLS.has(call)) return `尝试次数过多，账号已暂时锁定，请${when}再试`;
  return `操作过于频繁，请${when}再试`;
}

const textOf = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

/** The call's name without its query: "data?kind=tasks" → "data". */
const callName = (path: string): string => path.split('?')[0]!;

/**
 * The address of an account call. A GET carries the id in the query, after "?" or, when the
 * path already holds a query, after "&": accountPath("data?kind=tasks", "AB") →
 * "/api/mine/data?kind=tasks&anonId=AB".
 */
export function accountPath(path: string, anonIdForQuery?: string): string {
  const base = '/api/mine/' + path.replace(/^\/+/, '');
  if (anonIdForQuery === undefined) return base;
  return base + (base.includes('?') ? '&' : '?') + 'anonId=' + encodeURIComponent(anonIdForQuery);
}

/** What one request to the service came back with: the answer as a record, or why there is none. */
export type ServiceReply =
  | { ok: true; response: Response; answer: Record<string, unknown> }
  | { ok: false; error: 'timeout' | 'network' | 'not json'; status: number; detail: string };

/**
 * One request to the service's `path` with a time limit, the body (when given) as JSON; the
 * answer read as JSON, anything but a record counting as an empty one. Never throws. The
 * account routine and the notices and feedback calls are built on it.
 */
export async function serviceRequest(
  method: 'GET' | 'POST' | 'DELETE',
  path: string,
  headers: Record<string, string>,
  body: unknown,
  timeoutMs: number,
): Promise<ServiceReply> {
  const controller = typeof AbortController === 'function' ? new AbortController() : null;
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller?.abort();
  }, timeoutMs);
  let response: Response;
  let text: string;
  try {
    response = await fetch(serviceUrl(path), {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: controller?.signal,
    });
    text = await response.text();
  } catch (e) {
    return { ok: false, error: timedOut ? 'timeout' : 'network', status: 0, detail: String(e) };
  } finally {
    clearTimeout(timer);
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: 'not json', status: response.status, detail: '' };
  }
  return { ok: true, response, answer: isPlainObject(parsed) ? parsed : {} };
}

/**
 * The account routine. With a body it POSTs it as JSON (its `anonId`, when there is one, also
 * goes as header `x-anon-id`); without one it GETs with the mine record's id in the query. The
 * session token for the id the call names goes as `Authorization: Bearer`; a token in the
 * answer (`sessionToken`, or the `X-Session-Token` header) is kept for the id the answer or the
 * call names. The call succeeds when the answer says `ok: true` or the status is 200.
 */
export async function accountCall(
  path: string,
  body?: Record<string, unknown>,
  { timeoutMs = ACCOUNT_TIMEOUT_MS, token }: CallOptions = {},
): Promise<AccountResult> {
  const call = callName(path);
  const mineId = textOf(AppState.mine?.anonId) ?? '';
  const namedId = body ? (textOf(body.anonId) ?? mineId) : mineId;
  const headers: Record<string, string> = { 'X-Product': PRODUCT };
  if (body) {
    headers['Content-Type'] = 'application/json';
    if (textOf(body.anonId)) headers['x-anon-id'] = body.anonId as string;
  }
  const bearer = token !== undefined ? token : namedId ? await tokenFor(namedId) : null;
  if (bearer) headers.Authorization = 'Bearer ' + bearer;

  const reply = await serviceRequest(
    body ? 'POST' : 'GET',
    accountPath(path, body ? undefined : mineId),
    headers,
    body,
    timeoutMs,
  );
  if (!reply.ok) {
    if (reply.error === 'timeout')
      return { ok: false, status: 0, error: 'timeout', message: CALL_TEXTS.timeout, answer: {} };
    if (reply.error === 'network')
      return { ok: false, status: 0, error: 'network', message: CALL_TEXTS.unreachable, answer: { msg: reply.detail } };
    return { ok: false, status: reply.status, error: 'network', message: CALL_TEXTS.notJson, answer: {} };
  }
  const { response, answer } = reply;
  const status = response.status;

  if (answer.ok === true || status === 200) {
    const newToken = textOf(answer.sessionToken) ?? textOf(response.headers.get('X-Session-Token'));
    const forId = textOf(answer.anonId) ?? namedId;
    if (newToken && forId) await saveSession({ anonId: forId, token: newToken });
    return { ok: true, status, answer };
  }

  const error = textOf(answer.error) ?? String(status);
  let message = textOf(answer.message);
  let retryAfter: number | undefined;
  if (status === 429 || status === 503) {
    retryAfter = retryAfterSeconds(response.headers.get('Retry-After'));
    if (status === 429 || retryAfter !== undefined) message = throttleText(call, status, retryAfter);
  }
  // The service no longer takes this device's token: forget it, so the next sign-in starts clean.
  if (error === 'session expired' && bearer) await clearSession();
  return {
    ok: false,
    status,
    error,
    ...(message ? { message } : {}),
    ...(retryAfter !== undefined ? { retryAfter } : {}),
    answer,
  };
}

// ---- rules ------------------------------------------------------------------------------------

/** Length in characters (a character outside the basic plane counts once). */
const charCount = (s: string): number => [...s].length;

/**
 * What is wrong with a password, or null. Spaces at both ends do not count.
 * passwordProblem(" abc123 ") → null; passwordProblem("abcdef") → "密码需同时包含字母和数字".
 */
export function passwordProblem(password: string): string | null {
  const p = password.trim();
  if (charCount(p) < 6) return '密码至少 6 位';
  if (charCount(p) > 20) return '密码最多 20 位';
  if (!/[A-Za-z]/.test(p) || !/\d/.test(p)) return '密码需同时包含字母和数字';
  return null;
}

/** What is wrong with a user name, or null. Spaces at both ends do not count. */
export function usernameProblem(username: string): string | null {
  return charCount(username.trim()) < 3 ? '用户名至少 3 位' : null;
}

// ---- the mine record --------------------------------------------------------------------------

/** The mine record (always present once the state is loaded). */
export function mine(): MineRecord {
  return AppState.mine;
}

/** Saves the mine record and tells the views that show it. */
export function saveMine(): void {
  savePart('mine');
  announce('mineChanged');
}

/** True when the device is signed in to an account with a user name. */
export function hasAccountName(): boolean {
  return !!textOf(AppState.mine?.username);
}

/**
 * Copies what a "sync" answer says about the account into the mine record (not saved here):
 * the texts `numId`, `inviteCode`, `username`, `wxNick`, `dyNick` when not empty, `createdAt`
 * as milliseconds, and the bound flags when they are booleans (`douyinBound` into `dyBound`;
 * `wxBound` only when `takeWxBound`).
 */
export function applySyncAnswer(answer: AccountAnswer, { takeWxBound = true }: { takeWxBound?: boolean } = {}): void {
  const m = AppState.mine;
  for (const k of ['numId', 'inviteCode', 'username', 'wxNick', 'dyNick'] as const) {
    const v = answer[k];
    if (typeof v === 'number' && Number.isFinite(v)) m[k] = String(v);
    else if (textOf(v)) m[k] = v as string;
  }
  const created = createdAtMs(answer.createdAt);
  if (created !== undefined) m.createdAt = created;
  if (takeWxBound && typeof answer.wxBound === 'boolean') m.wxBound = answer.wxBound;
  if (typeof answer.douyinBound === 'boolean') m.dyBound = answer.douyinBound;
}

/**
 * A creation time as milliseconds since 1970: a number (seconds when it is too small to be
 * milliseconds) or a date text. createdAtMs(1700000000) → 1700000000000.
 */
export function createdAtMs(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return value < 1e11 ? value * 1000 : value;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    if (Number.isFinite(n)) return createdAtMs(n);
    const t = Date.parse(value);
    return Number.isNaN(t) ? undefined : t;
  }
  return undefined;
}

/**
 * The account refresh after a sign-in: announce the id and host ("register"), then read the
 * account ("sync") and copy it into the mine record, which is saved. Answers the sync answer,
 * or null when either call failed (silently: the sign-in itself stays valid) or the device
 * changed account meanwhile.
 */
export async function refreshAccount(): Promise<AccountAnswer | null> {
  const id = AppState.mine.anonId;
  const announced = await accountCall('register', { anonId: id, product: PRODUCT, platform: platformValue() });
  if (!announced.ok || AppState.mine.anonId !== id) return null;
  return syncAccount({ takeWxBound: true });
}

/** Reads the account ("sync") into the mine record and saves it; the answer, or null. */
export async function syncAccount(opts: { takeWxBound?: boolean } = {}): Promise<AccountAnswer | null> {
  const id = AppState.mine.anonId;
  const synced = await accountCall('sync');
  if (!synced.ok || AppState.mine.anonId !== id) return null;
  applySyncAnswer(synced.answer, opts);
  saveMine();
  return synced.answer;
}

/**
 * Makes sure the service knows this device's id and the device holds a token for it. A guest
 * whose id the service already knows from elsewhere (a lost token, an id drawn twice) starts
 * over with a fresh id, as the service asks.
 */
export async function ensureSession(): Promise<AccountFailure | null> {
  const m = AppState.mine;
  if (await tokenFor(m.anonId)) return null;
  const announce = () =>
    accountCall('register', { anonId: AppState.mine.anonId, product: PRODUCT, platform: platformValue() });
  let r = await announce();
  if (!r.ok && r.error === 'id taken' && !hasAccountName()) {
    AppState.mine.anonId = newAnonId();
    saveMine();
    r = await announce();
  }
  return r.ok ? null : r;
}

const inputFailure = (message: string): AccountFailure => ({
  ok: false,
  status: 0,
  error: 'input',
  message,
  answer: {},
});

/**
 * Creates an account for this device's id ("bind") with a user name and password, both
 * checked by the rules first and sent trimmed. On success the user name is stored.
 */
export async function registerAccount(username: string, password: string): Promise<AccountResult> {
  const name = username.trim();
  const pwd = password.trim();
  const problem = usernameProblem(name) ?? passwordProblem(pwd);
  if (problem) return inputFailure(problem);
  const bind = async (): Promise<AccountResult> => {
    const noSession = await ensureSession();
    return noSession ?? accountCall('bind', { anonId: AppState.mine.anonId, username: name, password: pwd });
  };
  let r = await bind();
  // A token the service no longer takes was just forgotten: announce the device anew, once.
  if (!r.ok && r.error === 'session expired') r = await bind();
  if (r.ok) {
    AppState.mine.username = name;
    saveMine();
  }
  return r;
}

/**
 * Signs in with a user name and password (both trimmed): the device takes the account's id
 * (and the token that comes with it), the bindings are read anew by the refresh that follows.
 * The refresh's outcome does not change the result.
 */
export async function signIn(username: string, password: string): Promise<AccountResult> {
  const name = username.trim();
  const pwd = password.trim();
  if (!name || !pwd) return inputFailure('请输入用户名和密码');
  const r = await accountCall('login', { username: name, password: pwd });
  if (!r.ok) return r;
  const anonId = textOf(r.answer.anonId);
  if (!anonId) return { ok: false, status: r.status, error: 'no id', message: '登录失败', answer: r.answer };
  const m = AppState.mine;
  m.anonId = anonId;
  m.wxBound = false;
  m.dyBound = false;
  const known = textOf(r.answer.username);
  if (known) m.username = known;
  saveMine();
  await refreshAccount();
  return r;
}

/**
 * Signs out: the device gets a new guest id and forgets the account's fields and token; the
 * family's records stay. The old token is revoked on the service in the background.
 */
export async function signOut(): Promise<void> {
  const m = AppState.mine;
  const oldId = m.anonId;
  const oldToken = await tokenFor(oldId);
  m.username = '';
  m.anonId = newAnonId();
  m.numId = null;
  m.inviteCode = null;
  m.wxBound = false;
  m.dyBound = false;
  m.wxOptOut = true;
  delete m.wxNick;
  delete m.dyNick;
  delete m.createdAt;
  saveMine();
  await clearSession();
  if (oldToken) void accountCall('logout', { anonId: oldId }, { token: oldToken });
}

/**
 * The text for a failed account call on the mine tab: the service's message, else by code.
 * accountErrorText({error: "username taken"}) → "用户名已被占用".
 */
export function accountErrorText(f: Pick<AccountFailure, 'error' | 'message'>): string {
  if (f.message) return f.message;
  switch (f.error) {
    case 'username already set':
      return '该账号已设置，无法重复设置';
    case 'username taken':
      return '用户名已被占用';
    case 'wrong password':
      return '密码错误';
    case 'invalid body':
      return '请求格式错误';
    case '':
    case undefined:
      return '云端未就绪，请稍后重试';
    default:
      return '操作失败：' + f.error;
  }
}
