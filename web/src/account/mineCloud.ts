/**
 * The cloud copy: every record of the family pushed to the account on the service, and pulled
 * back on any device. The items are the AppState parts the family made (the mine record, the
 * session token and the device's own settings are never among them) and the companion's
 * history.
 *
 * A pull is applied like an import: every usable item through the same repairs, all parts
 * saved together or none, then the reminders re-armed and every view redrawn. A pull that
 * brings nothing usable, or cannot be saved, leaves the device's data as it was.
 */
import { afterBulkReplacement, replaceParts } from '../core/bulk';
import { isPlainObject } from '../core/guards';
import { rescheduleReminders } from '../core/hooks';
import { KEY_COMPANION_HISTORY } from '../core/keys';
import { importedValue } from '../core/parts';
import { AppState } from '../core/state';
import { readText, writeText } from '../core/storage';
import type { AppStateShape, PartName } from '../core/types';
import { type AccountResult, accountCall, applySyncAnswer } from './client';
import { isLogoDataUrl, mineRecord, profileOf, saveMine } from './mineRecord';

/** The cloud items, in the order they are sent. */
export const CLOUD_ITEMS = [
  'schedule',
  'tasks',
  'alarms',
  'taskCheck',
  'reading',
  'milestoneDone',
  'shortTermMilestones',
  'readingPlans',
  'plans',
  'planLogs',
  'profile',
  'companion',
  'recipe',
  'companionHistory',
] as const satisfies ReadonlyArray<PartName | 'companionHistory'>;

export type CloudItem = (typeof CLOUD_ITEMS)[number];

/** The account call the cloud copy goes through (the account routine; a stand-in in tests). */
export type CloudCall = (path: string, body?: Record<string, unknown>) => Promise<AccountResult>;

/** The companion's history as stored, or an empty list when missing or unreadable. */
function companionHistory(): unknown[] {
  try {
    const parsed: unknown = JSON.parse(readText(KEY_COMPANION_HISTORY) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** The value pushed for an item. */
export function cloudValue(item: CloudItem): unknown {
  if (item === 'companionHistory') return companionHistory();
  return AppState[item] ?? null;
}

/** The message after a push, from how many of the 14 calls succeeded. */
export function pushMessage(succeeded: number, total: number = CLOUD_ITEMS.length): string {
  if (succeeded === total) return '已同步到云端';
  if (succeeded === 0) return '同步失败，请稍后重试';
  return '同步完成（部分失败）';
}

/** "同步到云端": the 14 items sent at once; the message once all have answered. */
export async function pushToCloud(call: CloudCall = accountCall): Promise<string> {
  const anonId = mineRecord().anonId;
  const results = await Promise.all(
    CLOUD_ITEMS.map((kind) => call('data', { anonId, kind, data: cloudValue(kind) }).catch(() => null)),
  );
  return pushMessage(results.filter((r) => r?.ok === true).length);
}

/**
 * The message after a pull. pullMessage(3, 0) → "已从云端拉取 3 项数据"; pullMessage(0, 0) →
 * "云端暂无数据"; nothing pulled and some failed: the device's data was not touched.
 */
export function pullMessage(pulled: number, failed: number): string {
  if (pulled > 0) return failed > 0 ? `已拉取 ${pulled} 项，部分受限` : `已从云端拉取 ${pulled} 项数据`;
  return failed > 0 ? '拉取失败，本机数据未改动，请稍后重试' : '云端暂无数据';
}

/** The account's members of a "sync" answer, with the card's title and logo when it brings them. */
function takeSyncAnswer(answer: Record<string, unknown>): void {
  applySyncAnswer(answer);
  const p = answer.profile;
  if (isPlainObject(p)) {
    if (isLogoDataUrl(p.logo)) profileOf(mineRecord()).logo = p.logo;
    if (typeof p.title === 'string' && p.title.trim()) profileOf(mineRecord()).title = p.title.trim();
  }
  saveMine();
}

export interface PullOutcome {
  /** The message for the user. */
  message: string;
  /** True when the family's records were replaced. */
  replaced: boolean;
  /** True when the account's own fields were read anew (the tab redraws). */
  accountRead: boolean;
}

/**
 * The parts a pull sets from the items that came with data, through the same repairs as an
 * import. An item that cannot be used as its part (a list part that is not a list, a record
 * part that is not a record) is not taken and counts as failed.
 */
export function pulledParts(items: ReadonlyMap<CloudItem, unknown>): {
  parts: Partial<AppStateShape>;
  history: unknown[] | null;
  unusable: number;
} {
  const parts: Partial<AppStateShape> = {};
  let history: unknown[] | null = null;
  let unusable = 0;
  for (const [item, data] of items) {
    if (item === 'companionHistory') {
      if (Array.isArray(data)) history = data;
      else unusable++;
      continue;
    }
    const current = AppState[item];
    const value = importedValue(item, { [item]: data }, current);
    if (value === current) unusable++;
    else Object.assign(parts, { [item]: value });
  }
  return { parts, history, unusable };
}

/**
 * "从云端拉取" after the user agreed: the account is read ("sync"; a failure stops here), then
 * the 14 items are asked for at once. When all have answered, the usable ones replace the
 * device's records in one bulk replacement.
 */
export async function pullFromCloud(call: CloudCall = accountCall): Promise<PullOutcome> {
  const m = mineRecord();
  const anonId = m.anonId;
  const synced = await call('sync');
  if (!synced.ok) return { message: synced.message ?? '云端未就绪，请稍后重试', replaced: false, accountRead: false };
  if (mineRecord().anonId === anonId) takeSyncAnswer(synced.answer);

  const answers = await Promise.all(
    CLOUD_ITEMS.map((kind) => call('data?kind=' + kind).catch((): AccountResult | null => null)),
  );
  // Signed out or into another account meanwhile: this pull's data is not the device's any more.
  if (mineRecord().anonId !== anonId)
    return { message: '账号已变更，本次拉取未应用', replaced: false, accountRead: true };

  const items = new Map<CloudItem, unknown>();
  let failed = 0;
  answers.forEach((r, i) => {
    if (!r?.ok) failed++;
    else if (r.answer.data != null) items.set(CLOUD_ITEMS[i]!, r.answer.data);
  });
  const { parts, history, unusable } = pulledParts(items);
  failed += unusable;
  const pulled = items.size - unusable;
  if (pulled === 0) return { message: pullMessage(0, failed), replaced: false, accountRead: true };

  try {
    replaceParts(parts, '存储空间不足，云端数据未能保存');
  } catch (err) {
    return { message: (err as Error).message, replaced: false, accountRead: true };
  }
  // The history is a plain stored list outside AppState; a refused write is ignored like other saves.
  if (history) writeText(KEY_COMPANION_HISTORY, JSON.stringify(history));
  rescheduleReminders();
  afterBulkReplacement();
  return { message: pullMessage(pulled, failed), replaced: true, accountRead: true };
}
