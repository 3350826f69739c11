import { dateKeyOf } from '../core/dates';
import { downloadBlob } from '../core/download';
import { rescheduleReminders } from '../core/hooks';
import { afterBulkReplacement, replaceParts } from '../core/bulk';
import { BACKUP_PARTS, importedValue } from '../core/parts';
import { resetToBlank, resetToSample } from '../core/sample';
import { AppState } from '../core/state';
import { isPlainObject } from '../core/guards';
import { showToast } from '../core/toast';
import type { AppStateShape } from '../core/types';
import { currentTexts, textOf } from '../texts/texts';
import { settingsClicks } from './clicks';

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
  downloadBlob(new Blob([text], { type: 'application/json' }), fileName);
  showToast('已导出 ' + fileName + '，已保存到浏览器下载目录', 3500);
}

/** The message of every import of a file that is not a backup of this app. */
const NOT_A_BACKUP = '文件格式不正确';

/**
 * The parts an import sets, from the parsed backup file, by each part's import rule (see the
 * table of parts) and through the same repairs as loading, so that no view meets a value it
 * cannot draw. A file that is not an object, or holds none of the backup's members (some other
 * JSON file), is not a backup: it throws and changes nothing.
 */
export function importedParts(file: unknown): Partial<AppStateShape> {
  if (!isPlainObject(file) || !BACKUP_PARTS.some((p) => Object.prototype.hasOwnProperty.call(file, p)))
    throw new Error(NOT_A_BACKUP);
  const parts: Partial<AppStateShape> = {};
  for (const part of BACKUP_PARTS) Object.assign(parts, { [part]: importedValue(part, file, AppState[part]) });
  return parts;
}

/**
 * Replaces the parts and saves them, all or none (a refused write puts everything back and
 * fails the import); then the reminders are re-armed and every view redrawn.
 */
export function applyImport(parts: Partial<AppStateShape>): void {
  replaceParts(parts, '存储空间不足，备份未能保存');
  rescheduleReminders();
  afterBulkReplacement();
}

/** The parsed file; text that is not JSON (a picture chosen by mistake) is not a backup. */
function parseBackup(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(NOT_A_BACKUP);
  }
}

export async function importFromFile(file: Blob): Promise<void> {
  try {
    const text = await file.text();
    applyImport(importedParts(parseBackup(text)));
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
  if (el) el.textContent = textOf(currentTexts().dataMgmtNotice);
}

/** Buttons of the data-management card and its file chooser. */
export function installDataManagement(): void {
  const input = document.getElementById('importFile') as HTMLInputElement | null;
  settingsClicks.on('exportSettings', '#exportSettings', () => exportSettings());
  settingsClicks.on('importSettings', '#importSettings', () => input?.click());
  settingsClicks.on('restoreDefaults', '#restoreDefaults', () => restoreDefaults());
  settingsClicks.on('clearAllData', '#clearAllData', () => clearAllData());
  settingsClicks.install();
  // importFromFile reports its own failures; nothing is left to reject.
  // eslint-disable-next-line @typescript-eslint/no-misused-promises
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
