import { expect, test, type Page } from '@playwright/test';
import { openApp, storedJson } from './helpers';

/** Answers every dialog with `accept` and records its text. */
function answerDialogs(page: Page, accept: boolean): string[] {
  const seen: string[] = [];
  page.on('dialog', async (d) => {
    seen.push(`${d.type()}:${d.message()}`);
    if (accept || d.type() === 'alert') await d.accept();
    else await d.dismiss();
  });
  return seen;
}

async function openSettings(page: Page, storage: Record<string, string> = {}) {
  const errors = await openApp(page, { storage });
  await page.locator('.nav-btn[data-tab="settings"]').click();
  return errors;
}

test.describe('data management', () => {
  test('export offers the backup file and import of it restores the data', async ({ page }) => {
    await openSettings(page, { orlune_profile_v1: JSON.stringify({ name: '苗苗' }) });
    await expect(page.locator('#dataMgmtNotice')).toContainText('导入会用备份覆盖当前同名数据');
    const dialogs = answerDialogs(page, true);

    await page.locator('#restoreDefaults').click();
    await expect.poll(() => dialogs.at(-1)).toBe('alert:已恢复为示例数据。');
    const before = await page.evaluate(() => ({ ...localStorage }));

    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#exportSettings').click()]);
    expect(download.suggestedFilename()).toBe('Orlune设置_苗苗_20261214.json');
    await expect(page.locator('.toast')).toHaveText('已导出 Orlune设置_苗苗_20261214.json，已保存到浏览器下载目录');
    const file = await download.path();
    const text = (await import('node:fs')).readFileSync(file, 'utf8');
    const backup = JSON.parse(text);
    expect(Object.keys(backup).slice(0, 3)).toEqual(['_type', '_v', 'schedule']);
    expect(text).toContain('\n  "_type": "orlune_settings_export"');

    await page.locator('#clearAllData').click();
    await expect.poll(() => dialogs.at(-1)).toBe('alert:已清空全部数据，恢复到初始空白状态。');
    expect(await storedJson(page, 'orlune_tasks_v1')).toEqual([]);
    await expect(page.locator('#subTitle')).toHaveText('');

    await page.locator('#importFile').setInputFiles(file);
    await expect.poll(() => dialogs.at(-1)).toBe('alert:导入成功，设置与记录已更新 ✅');
    expect(dialogs.at(-2)).toMatch(/^confirm:导入会用备份文件覆盖/);
    const after = await page.evaluate(() => ({ ...localStorage }));
    for (const key of [
      'orlune_schedule_v1',
      'orlune_tasks_v1',
      'orlune_taskcheck_v1',
      'orlune_recipe_v1',
      'orlune_profile_v1',
      'orlune_readingplans_v1',
    ]) {
      expect(JSON.parse(after[key]!)).toEqual(JSON.parse(before[key]!));
    }
    await expect(page.locator('#subTitle')).toContainText('苗苗');

    await page.reload();
    await expect(page.locator('#subTitle')).toContainText('🧑 苗苗 · 8岁');
  });

  test('a malformed backup changes nothing and says why; the same file can be chosen again', async ({ page }) => {
    await openSettings(page);
    const dialogs = answerDialogs(page, true);
    const before = await page.evaluate(() => ({ ...localStorage }));
    const bad = { name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from('[1, 2, 3]') };
    await page.locator('#importFile').setInputFiles(bad);
    await expect.poll(() => dialogs.at(-1)).toBe('alert:导入失败：文件格式不正确');
    await page.locator('#importFile').setInputFiles({ ...bad, buffer: Buffer.from('{"schedule": [') });
    await expect.poll(() => dialogs.length).toBe(4);
    expect(dialogs.at(-1)).toMatch(/^alert:导入失败：/);
    expect(await page.evaluate(() => ({ ...localStorage }))).toEqual(before);
    expect(await page.locator('#importFile').inputValue()).toBe('');
  });

  test('a JSON file that is not a backup, or a picture, changes nothing and fails in Chinese', async ({ page }) => {
    await openSettings(page);
    const dialogs = answerDialogs(page, true);
    await page.locator('#restoreDefaults').click();
    await expect.poll(() => dialogs.at(-1)).toBe('alert:已恢复为示例数据。');
    const before = await page.evaluate(() => ({ ...localStorage }));
    const files = [
      { name: 'other.json', mimeType: 'application/json', buffer: Buffer.from('{"hello":1}') },
      {
        name: 'photo.png',
        mimeType: 'image/png',
        buffer: Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      },
    ];
    for (const file of files) {
      const count = dialogs.length;
      await page.locator('#importFile').setInputFiles(file);
      await expect.poll(() => dialogs.length).toBe(count + 2);
      expect(dialogs.at(-1)).toBe('alert:导入失败：文件格式不正确');
    }
    expect(await page.evaluate(() => ({ ...localStorage }))).toEqual(before);
    await page.locator('.nav-btn[data-tab="today"]').click();
    await expect(page.locator('#todayAlarms')).toContainText('起床晨读');
  });

  test('a backup whose task list holds null imports and the Today tab keeps drawing', async ({ page }) => {
    const errors = await openSettings(page);
    const dialogs = answerDialogs(page, true);
    const file = { _type: 'orlune_settings_export', _v: 1, tasks: [null], schedule: [null, 3] };
    await page
      .locator('#importFile')
      .setInputFiles({ name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file)) });
    await expect.poll(() => dialogs.at(-1)).toBe('alert:导入成功，设置与记录已更新 ✅');
    expect(await storedJson(page, 'orlune_tasks_v1')).toEqual([]);
    expect(await storedJson(page, 'orlune_schedule_v1')).toEqual([]);
    await page.locator('.nav-btn[data-tab="today"]').click();
    await page.clock.runFor(61_000);
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await page.locator('.nav-btn[data-tab="today"]').click();
    await expect(page.locator('#tab-today')).toBeVisible();
    expect(errors).toEqual([]);
  });

  test('refused confirmations change nothing', async ({ page }) => {
    await openSettings(page);
    const dialogs = answerDialogs(page, false);
    const before = await page.evaluate(() => ({ ...localStorage }));
    await page.locator('#restoreDefaults').click();
    await page.locator('#clearAllData').click();
    await page
      .locator('#importFile')
      .setInputFiles({ name: 'b.json', mimeType: 'application/json', buffer: Buffer.from('{"tasks": []}') });
    await expect.poll(() => dialogs.length).toBe(3);
    expect(dialogs.map((d) => d.split(':')[0])).toEqual(['confirm', 'confirm', 'confirm']);
    expect(dialogs[0]).toBe(
      'confirm:恢复示例数据会先清空当前所有数据（作息表、任务、打卡、阅读、计划、档案、学伴记录），再载入一套演示数据。确定继续吗？',
    );
    expect(dialogs[1]).toBe(
      'confirm:确定要清空所有数据、恢复到初始空白状态吗？此操作不可恢复（包括阅读记录、学伴记录、档案、出厂模板等全部内容，之后需要重新设置）。',
    );
    expect(await page.evaluate(() => ({ ...localStorage }))).toEqual(before);
  });

  test('restore sample data twice gives one sample set, and the header shows it', async ({ page }) => {
    await openSettings(page);
    const dialogs = answerDialogs(page, true);
    for (let i = 0; i < 2; i++) {
      await page.locator('#restoreDefaults').click();
      await expect.poll(() => dialogs.filter((d) => d.startsWith('alert')).length).toBe(i + 1);
    }
    const history = (await storedJson(page, 'orlune_companion_v1_history')) as unknown[];
    expect(history).toHaveLength(8);
    expect(Object.keys((await storedJson(page, 'orlune_taskcheck_v1')) as object)).toHaveLength(90);
    // Profile start 400 days before 2026-12-14.
    await expect(page.locator('#subTitle')).toHaveText('🧑 苗苗 · 8岁 · 始于2025.11.09 · 2026暑假二升三');
    await expect(page.locator('#dateBadge')).toContainText('已陪伴你 401 天');
  });
});
