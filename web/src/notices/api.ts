/**
 * The service's notices and the user's feedback: the calls and the shapes the dialogs read.
 * Nothing is stored on the device; every view asks again.
 *
 * The calls speak for the mine record's id with its session token (as account calls do); a
 * device that holds none yet announces itself first. Every call answers a result value and
 * never throws; a failure carries a Chinese text for the user.
 */
import { isPlainObject } from '../core/guards';
import { AppState } from '../core/state';
import { PRODUCT } from '../bridge/service';
import {
  accountCall,
  ACCOUNT_TIMEOUT_MS,
  CALL_TEXTS,
  ensureSession,
  hasAccountName,
  retryAfterSeconds,
  serviceRequest,
  waitText,
  type AccountFailure,
} from '../account/client';
import { clearSession, tokenFor } from '../account/session';

export interface Notice {
  /** The id as text: the service may give a number or a text, and a chosen id is compared as text. */
  id: string;
  title: string;
  /** The date part of `createdAt` (its first 10 characters). */
  date: string;
  bodyHtml: string;
  body: string;
}

export type FeedbackType = 'suggest' | 'bug' | 'praise' | 'other';

export const FEEDBACK_TYPES: ReadonlyArray<{ value: FeedbackType; label: string }> = [
  { value: 'suggest', label: '建议' },
  { value: 'bug', label: 'Bug' },
  { value: 'praise', label: '好评' },
  { value: 'other', label: '其他' },
];

export interface Feedback {
  status: string;
  replied: boolean;
  content: string;
  reply: string;
}

/**
 * A call's outcome. A failure says what kind it was (no answer, no answer in time, or an answer
 * that refused) and carries a Chinese text for the user.
 */
export type Failure = { ok: false; kind: 'network' | 'timeout' | 'answer'; message: string };
export type Result<T> = { ok: true; value: T } | Failure;

const failure = (kind: Failure['kind'], message: string): Failure => ({ ok: false, kind, message });

const text = (v: unknown): string =>
  typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';

/** One member of the service's notice list, or null when it has no usable id. */
export function toNotice(v: unknown): Notice | null {
  if (!isPlainObject(v)) return null;
  const id = text(v.id);
  if (!id) return null;
  return {
    id,
    title: text(v.title),
    date: text(v.createdAt).slice(0, 10),
    bodyHtml: text(v.bodyHtml),
    body: text(v.body),
  };
}

/** The notice list of an answer: `list` when it is a list (missing means empty), unusable members left out. */
export function noticeList(answer: Record<string, unknown>): Notice[] {
  const list = Array.isArray(answer.list) ? answer.list : [];
  return list.map(toNotice).filter((n): n is Notice => n !== null);
}

/** The answer's `feedback`, or null when there is none. */
export function toFeedback(v: unknown): Feedback | null {
  if (!isPlainObject(v)) return null;
  return { status: text(v.status), replied: v.replied === true, content: text(v.content), reply: text(v.reply) };
}

/**
 * The label of a feedback's state, first match wins: approved → 已采纳; replied → 已回复;
 * rejected → 未通过; else 待处理. So a rejected feedback with a reply shows 已回复.
 */
export function feedbackLabel(f: Pick<Feedback, 'status' | 'replied'>): { text: string; className: string } {
  if (f.status === 'approved') return { text: '已采纳', className: 'mi-approved' };
  if (f.replied) return { text: '已回复', className: 'mi-replied' };
  if (f.status === 'rejected') return { text: '未通过', className: 'mi-rejected' };
  return { text: '待处理', className: 'mi-pending' };
}

const mineId = (): string => text(AppState.mine?.anonId);

/** A failed announcement of the device before a call, as this module's failure. */
function sessionFailure(f: AccountFailure): Failure {
  if (f.error === 'timeout') return failure('timeout', CALL_TEXTS.timeout);
  if (f.error === 'network' && f.status === 0) return failure('network', CALL_TEXTS.unreachable);
  // A signed-in device whose token is gone cannot announce itself: its account needs a sign-in.
  if (f.error === 'id taken' && hasAccountName()) return failure('answer', '登录已失效，请重新登录');
  return failure('answer', f.message || '服务暂时不可用，请稍后重试');
}

let announcing: Promise<AccountFailure | null> | null = null;

/**
 * The device's session, announced once however many calls ask at the same time: two
 * announcements of a new id at once would make the service refuse the second as taken.
 */
function sessionReady(): Promise<AccountFailure | null> {
  announcing ??= ensureSession().finally(() => {
    announcing = null;
  });
  return announcing;
}

interface Answer {
  status: number;
  body: Record<string, unknown>;
  retryAfter?: number;
}

/**
 * One call to a notices or feedback address with the product header and this device's token.
 * A token the service no longer takes is forgotten and the device announces itself once more.
 */
async function call(
  method: 'GET' | 'DELETE' | 'POST',
  address: () => string,
  body?: () => unknown,
): Promise<Result<Answer>> {
  for (let attempt = 0; attempt < 2; attempt++) {
    const noSession = await sessionReady();
    if (noSession) return sessionFailure(noSession);
    const headers: Record<string, string> = { 'X-Product': PRODUCT };
    if (body) headers['Content-Type'] = 'application/json';
    const token = await tokenFor(mineId());
    if (token) headers.Authorization = 'Bearer ' + token;

    const reply = await serviceRequest(method, address(), headers, body?.(), ACCOUNT_TIMEOUT_MS);
    if (!reply.ok) {
      if (reply.error === 'timeout') return failure('timeout', CALL_TEXTS.timeout);
      return reply.error === 'network'
        ? failure('network', CALL_TEXTS.unreachable)
        : failure('answer', CALL_TEXTS.notJson);
    }
    const { response, answer } = reply;
    if (response.status === 401 && answer.error === 'session expired' && token && attempt === 0) {
      await clearSession();
      continue;
    }
    const retryAfter = retryAfterSeconds(response.headers.get('Retry-After'));
    return {
      ok: true,
      value: { status: response.status, body: answer, ...(retryAfter !== undefined ? { retryAfter } : {}) },
    };
  }
  return failure('answer', '登录已失效，请重新登录');
}

const noticesAddress = (): string =>
  '/api/notifications?anonId=' + encodeURIComponent(mineId()) + '&product=' + encodeURIComponent(PRODUCT);

const succeeded = (a: Answer): boolean => a.body.ok === true || a.status === 200;
const failureText = (a: Answer, fallback: string): string => text(a.body.message) || fallback;

/** The notices for this device, newest first as the service gives them. */
export async function fetchNotices(): Promise<Result<Notice[]>> {
  const r = await call('GET', noticesAddress);
  if (!r.ok) return r;
  if (!succeeded(r.value)) return failure('answer', failureText(r.value, '通知加载失败'));
  return { ok: true, value: noticeList(r.value.body) };
}

/**
 * Hides this user's notices on the service (notices to everyone stay). Only an answer that
 * says it was done counts: a refusal (an expired sign-in, a store that cannot write) is a failure.
 */
export async function clearNotices(): Promise<Result<null>> {
  const r = await call('DELETE', noticesAddress);
  if (!r.ok) return r;
  return succeeded(r.value) ? { ok: true, value: null } : failure('answer', failureText(r.value, '清空失败'));
}

/** The user's last feedback (null when there is none). */
export async function fetchLastFeedback(): Promise<Result<Feedback | null>> {
  const noSession = await sessionReady();
  if (noSession) return sessionFailure(noSession);
  const r = await accountCall('feedback/last');
  if (!r.ok)
    return r.error === 'timeout' || r.status === 0 ? sessionFailure(r) : failure('answer', r.message || '加载失败');
  return { ok: true, value: toFeedback(r.answer.feedback) };
}

export interface FeedbackDraft {
  type: FeedbackType;
  content: string;
  contact: string;
}

/**
 * Sends a feedback (content and contact already trimmed). A refusal carries the service's text;
 * one that asks to wait says for how long.
 */
export async function sendFeedback(draft: FeedbackDraft): Promise<Result<null>> {
  const r = await call(
    'POST',
    () => '/api/feedback',
    () => ({
      content: draft.content,
      type: draft.type,
      contact: draft.contact,
      anonId: mineId(),
      productSlug: PRODUCT,
    }),
  );
  if (!r.ok) return r;
  const a = r.value;
  if (a.body.ok === true) return { ok: true, value: null };
  if (a.status === 429 || a.status === 503) {
    const wait = a.retryAfter === undefined ? '稍后' : ` ${waitText(a.retryAfter)}后`;
    return failure('answer', a.status === 429 ? `提交过于频繁，请${wait}再试` : `服务繁忙，请${wait}再试`);
  }
  return failure('answer', failureText(a, '提交失败'));
}
