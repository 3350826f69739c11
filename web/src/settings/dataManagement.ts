import { dateKeyOf } from '../core/dates';
import { rescheduleReminders } from '../core/hooks';
import { PART_KEYS } from '../core/keys';
import { resetToBlank, resetToSample, afterBulkReplacement } from '../core/sample';
import { AppState, normaliseAlarms, savePart } from '../core/state';
import { readText, removeValue, writeText } from '../core/storage';
import { isPlainObject } from '../core/guards';
import { showToast } from '../core/toast';
import type { AppStateShape } from '../core/types';
import { currentTexts } from '../texts/texts';
import { settingsClicks } from './clicks';

/** The parts a backup file carries, in file order after `_type` and `_v`. */
export const BACKUP_PARTS = [
  'schedule',
  'tasks',
  'alarms',
  'shortTermMilestones',
  'readingPlans',
  'plans',
  'planLogs',
  'profile',
  'taskCheck',
  'reading',
  'milestoneDone',
  'recipe',
] as const satisfies ReadonlyArray<keyof AppStateShape>;

type BackupPart = (typeof BACKUP_PARTS)[number];

export function buildBackup(): Record<string, unknown> {
  const file: Record<string, unknown> = { _type: 'orlune_settings_export', _v: 1 };
  for (const part of BACKUP_PARTS) file[part] = AppState[part];
  return file;
}

/** "Orlune设置_" + the child's name (or 我) + "_" + YYYYMMDD + ".json". */
export function backupFileName(now: number = Date.now()): string {
  const name = AppState.profile?.name || '我';
  return `Orlune设置_${name}_${dateKeyOf(now).replace(/-/g, '')}.json`;
}

export function exportSettings(): void {
  const text = JSON.stringify(buildBackup(), null, 2);
  const fileName = backupFileName();
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  showToast('已导出 ' + fileName + '，已保存到浏览器下载目录', 3500);
}

/**
 * The parts an import sets, from the parsed backup file. Lists of the wrong kind keep the
 * current value; alarms are normalised; maps that are missing or not maps become empty.
 * A `profile` that is neither a record nor null and a `recipe` that is not a record keep the
 * current value, so a damaged file cannot leave a part that no view can draw.
 */
export function importedParts(file: unknown): Pick<AppStateShape, BackupPart> {
  if (!isPlainObject(file)) throw new Error('文件格式不正确');
  const s = AppState;
  const listOr = <T>(v: unknown, current: T[]): T[] => (Array.isArray(v) ? (v as T[]) : current);
  return {
    schedule: listOr(file.schedule, s.schedule),
    tasks: listOr(file.tasks, s.tasks),
    shortTermMilestones: listOr(file.shortTermMilestones, s.shortTermMilestones),
    readingPlans: listOr(file.readingPlans, s.readingPlans),
    plans: listOr(file.plans, s.plans),
    planLogs: listOr(file.planLogs, s.planLogs),
    alarms: normaliseAlarms(file.alarms),
    profile:
      'profile' in file && (file.profile === null || isPlainObject(file.profile))
        ? (file.profile as AppStateShape['profile'])
        : s.profile,
    taskCheck: isPlainObject(file.taskCheck) ? (file.taskCheck as AppStateShape['taskCheck']) : {},
    milestoneDone: isPlainObject(file.milestoneDone) ? (file.milestoneDone as AppStateShape['milestoneDone']) : {},
    reading: Array.isArray(file.reading) ? (file.reading as AppStateShape['reading']) : [],
    recipe: isPlainObject(file.recipe) ? (file.recipe as AppStateShape['recipe']) : s.recipe,
  };
}

/**
 * Replaces the parts and saves them. When storage refuses any write, the previous parts and
 * their stored texts are put back and the import fails: a half-saved import would mix two
 * data sets after the next start.
 */
export function applyImport(parts: Pick<AppStateShape, BackupPart>): void {
  const before = {} as Record<BackupPart, unknown>;
  const storedBefore = {} as Record<BackupPart, string | null>;
  for (const part of BACKUP_PARTS) {
    before[part] = AppState[part];
    storedBefore[part] = readText(PART_KEYS[part]);
  }
  Object.assign(AppState, parts);
  const failed = BACKUP_PARTS.map((part) => savePart(part)).includes(false);
  if (failed) {
    Object.assign(AppState, before);
    for (const part of BACKUP_PARTS) {
      const text = storedBefore[part];
      if (text === null) removeValue(PART_KEYS[part]);
      else writeText(PART_KEYS[part], text);
    }
    throw new Error('存储空间不足，备份未能保存');
  }
  rescheduleReminders();
  afterBulkReplacement();
}

export async function importFromFile(file: Blob): Promise<void> {
  try {
    const text = await file.text();
    applyImport(importedParts(JSON.parse(text)));
    alert('导入成功，设置与记录已更新 ✅');
  } catch (err) {
    alert('导入失败：' + ((err as Error)?.message ?? String(err)));
  }
}

export function restoreDefaults(): void {
  if (
    !confirm(
      '恢复示例数据会先清空当前所有数据（作息表、任务、打卡、阅读、计划、档案、学伴记录），再载入一套演示数据。确定继续吗？',
    )
  )
    return;
  resetToSample();
  alert('已恢复为示例数据。');
}

export function clearAllData(): void {
  if (
    !confirm(
      '确定要清空所有数据、恢复到初始空白状态吗？此操作不可恢复（包括阅读记录、学伴记录、档案、出厂模板等全部内容，之后需要重新设置）。',
    )
  )
    return;
  resetToBlank();
  alert('已清空全部数据，恢复到初始空白状态。');
}

export function renderDataMgmtNotice(): void {
  const el = document.getElementById('dataMgmtNotice');
  if (el) el.textContent = currentTexts().dataMgmtNotice ?? '';
}

/** Buttons of the data-management card and its file chooser. */
export function installDataManagement(): void {
  const input = document.getElementById('importFile') as HTMLInputElement | null;
  settingsClicks.on('exportSettings', '#exportSettings', () => exportSettings());
  settingsClicks.on('importSettings', '#importSettings', () => input?.click());
  settingsClicks.on('restoreDefaults', '#restoreDefaults', () => restoreDefaults());
  settingsClicks.on('clearAllData', '#clearAllData', () => clearAllData());
  settingsClicks.install();
  input?.addEventListener('change', async () => {
    const file = input.files?.[0];
    if (!file) return;
    try {
      if (!confirm('导入会用备份文件覆盖本机的同名数据。学伴专注记录不在备份中，它随账号的云端副本恢复。确定继续吗？'))
        return;
      await importFromFile(file);
    } finally {
      input.value = '';
    }
  });
  renderDataMgmtNotice();
}
