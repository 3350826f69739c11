import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { answerDialogs, openApp, storedJson } from './helpers';

/** A small CSV reader: quoted fields with doubled quotes, "," between fields, LF between rows. */
function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let i = 0;
  while (i < text.length) {
    expect(text[i]).toBe('"');
    let field = '';
    i++;
    for (;;) {
      if (text[i] === '"' && text[i + 1] === '"') {
        field += '"';
        i += 2;
      } else if (text[i] === '"') {
        i++;
        break;
      } else {
        field += text[i++];
      }
    }
    row.push(field);
    if (text[i] === ',') i++;
    else {
      rows.push(row);
      row = [];
      if (text[i] === '\n') i++;
    }
  }
  return rows;
}

async function download(page: Page, button: string): Promise<{ name: string; bytes: Buffer }> {
  const [d] = await Promise.all([page.waitForEvent('download'), page.locator(button).click()]);
  return { name: d.suggestedFilename(), bytes: readFileSync((await d.path())!) };
}

const lines = (page: Page, selector: string) => page.locator(selector).allInnerTexts();

// 2026-12-15 07:00 in Shanghai is still 2026-12-14 in UTC: the file name takes the UTC date.
const NOW = new Date('2026-12-15T07:00:00+08:00');

test.describe('reading plans', () => {
  test('log, automatic finish, undo, delete by identity, export read back, clear', async ({ page }) => {
    const dialogs = answerDialogs(page);
    const errors = await openApp(page, {
      now: NOW,
      storage: {
        orlune_readingplans_v1: JSON.stringify([
          { id: 'b1', name: '他说"你好", 再见\n第二行', mode: 'pages', daily: 10, total: 200, startDate: '2026-12-01' },
          { id: 'b2', name: '=HYPERLINK("x")', mode: 'chapters', daily: 0, total: 0, startDate: '' },
        ]),
        orlune_reading_v1: JSON.stringify([
          { bookId: 'b1', date: '2026-12-10', amount: 150 },
          { bookId: 'gone', date: '2026-12-12', amount: 5 },
          { bookId: 'b2', date: '2026-12-10', amount: 3 },
        ]),
      },
    });
    await page.locator('.nav-btn[data-tab="read"]').click();
    await expect(page.locator('#readDate')).toHaveValue('2026-12-15');
    expect(await lines(page, '#readingNow .plan-amount')).toEqual(['150 / 200 页（75%）', '3 / 0 章回（0%）']);
    await expect(page.locator('#readingNow .plan-meta').first()).toContainText('每日目标 10页 · 总目标 200页');
    await expect(page.locator('#readingNow .plan-meta').nth(1)).toContainText('每日目标 -章回 · 总目标 -章回');
    expect(await lines(page, '#readLogList li')).toEqual([
      '12-12\n未知书(gone)\n+5\n✕',
      '12-10\n他说"你好", 再见 第二行\n+150页\n✕',
      '12-10\n=HYPERLINK("x")\n+3章回\n✕',
    ]);
    await expect(page.locator('#readingDone')).toContainText('让读完的书越来越多吧，加油！📖');
    await expect(page.locator('#doneCountTag')).toHaveText('0 本');

    await page.locator('#readForm button[type="submit"]').click();
    expect(dialogs.at(-1)).toBe('alert:请先在设置页添加阅读计划，并选择书名');
    await page.locator('#readBook').selectOption('b1');
    await expect(page.locator('#readHint')).toHaveText('计量单位：页 · 每日目标 10页 · 总目标 200页');
    await page.locator('#readAmount').fill('0');
    await page.locator('#readForm button[type="submit"]').click();
    expect(dialogs.at(-1)).toBe('alert:请填写今天的进度');

    // 150 + 60 of 200: finished automatically on the date of the later entry.
    await page.locator('#readDate').fill('2026-12-13');
    await page.locator('#readAmount').fill('60');
    await page.locator('#readAmount').press('Enter');
    await expect(page.locator('#doneCountTag')).toHaveText('1 本');
    await expect(page.locator('#readDate')).toHaveValue('2026-12-15');
    await expect(page.locator('#readAmount')).toHaveValue('');
    expect(await lines(page, '#readingDone .plan-dates span')).toEqual([
      '起：2026-12-01',
      '止：2026-12-13',
      '耗时：13 天',
    ]);
    expect((await storedJson(page, 'orlune_readingplans_v1')) as unknown[]).toMatchObject([
      { id: 'b1', total: -200, finishDate: '2026-12-13' },
      { id: 'b2' },
    ]);
    // A finished book is no longer offered.
    expect(await page.locator('#readBook option').allInnerTexts()).toEqual(['选择书名', '=HYPERLINK("x")']);
    await expect(page.locator('#readHint')).toHaveText('');

    // Undoing while the log still reaches the total finishes it again at once.
    await page.locator('#readingDone [data-undo="0"]').click();
    await expect(page.locator('#doneCountTag')).toHaveText('1 本');
    // Marked by hand: today, total kept; undone: back in progress.
    await page.locator('#readingNow [data-finish="1"]').click();
    await expect(page.locator('#doneCountTag')).toHaveText('2 本');
    expect(((await storedJson(page, 'orlune_readingplans_v1')) as unknown[])[1]).toMatchObject({
      total: 0,
      finishDate: '2026-12-15',
    });
    await expect(page.locator('#readingDone li').nth(1)).toContainText('起：2026-12-10');
    await page.locator('#readingDone [data-undo="1"]').click();
    await expect(page.locator('#doneCountTag')).toHaveText('1 本');

    const csv = await download(page, '#exportReadLog');
    expect(csv.name).toBe('阅读记录_20261214.csv');
    expect([...csv.bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const text = csv.bytes.subarray(3).toString('utf8');
    expect(text.endsWith('\n')).toBe(false);
    expect(parseCsv(text)).toEqual([
      ['日期', '书名', '计量', '当日进度'],
      ['2026-12-13', '他说"你好", 再见\n第二行', '页', '60'],
      ['2026-12-12', '未知书(gone)', '', '5'],
      ['2026-12-10', '他说"你好", 再见\n第二行', '页', '150'],
      // A formula-like name is written as text.
      ['2026-12-10', `'=HYPERLINK("x")`, '章回', '3'],
    ]);

    // Delete the 12-10 entry of 150: that very entry, keeping the order of the others.
    await page.locator('#readLogList [data-del="2"]').click();
    expect(await storedJson(page, 'orlune_reading_v1')).toEqual([
      { bookId: 'gone', date: '2026-12-12', amount: 5 },
      { bookId: 'b2', date: '2026-12-10', amount: 3 },
      { bookId: 'b1', date: '2026-12-13', amount: 60 },
    ]);
    // The automatic finish outlives the entries that caused it.
    await expect(page.locator('#doneCountTag')).toHaveText('1 本');

    await page.reload();
    await page.locator('.nav-btn[data-tab="read"]').click();
    await expect(page.locator('#readLogList li')).toHaveCount(3);
    let accept = false;
    page.removeAllListeners('dialog');
    const asked = answerDialogs(page, () => accept);
    await page.locator('#clearReadLog').click();
    expect(asked.at(-1)).toBe('confirm:确定清空全部阅读进度记录？\n（阅读计划不变，仅清空每日记录）');
    await expect(page.locator('#readLogList li')).toHaveCount(3);
    accept = true;
    await page.locator('#clearReadLog').click();
    await expect(page.locator('#readLogList')).toHaveText('还没有记录');
    expect(await storedJson(page, 'orlune_reading_v1')).toEqual([]);
    await expect(page.locator('#doneCountTag')).toHaveText('1 本');
    await page.locator('#exportReadLog').click();
    await page.locator('#clearReadLog').click();
    expect(asked.slice(-2)).toEqual(['alert:没有记录可导出', 'alert:没有记录可清空']);
    expect(errors).toEqual([]);
  });

  test('a long log shows its latest entries first and more on request', async ({ page }) => {
    const log = Array.from({ length: 450 }, (_, i) => ({
      bookId: 'b1',
      date: `2026-${String(1 + Math.floor(i / 40)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`,
      amount: 1,
    }));
    await openApp(page, {
      now: NOW,
      storage: {
        orlune_readingplans_v1: JSON.stringify([{ id: 'b1', name: '书', mode: 'pages', total: 0 }]),
        orlune_reading_v1: JSON.stringify(log),
      },
    });
    await page.locator('.nav-btn[data-tab="read"]').click();
    await expect(page.locator('#readLogList li')).toHaveCount(200);
    await expect(page.locator('#readLogList .log-more')).toHaveText('显示更早的记录（还有 250 条）');
    await page.locator('#readLogList .log-more').click();
    await expect(page.locator('#readLogList li')).toHaveCount(400);
    await page.locator('#readLogList .log-more').click();
    await expect(page.locator('#readLogList li')).toHaveCount(450);
    await expect(page.locator('#readLogList .log-more')).toHaveCount(0);
  });
});

test.describe('general plans', () => {
  test('progress, automatic finish on the later entry, hint without unit, export read back', async ({ page }) => {
    const dialogs = answerDialogs(page);
    await openApp(page, {
      now: NOW,
      storage: {
        orlune_plans_v1: JSON.stringify([
          { id: 'p1', name: '每日跳绳', unit: ' 个 ', daily: 200, total: 2000, startDate: '2026-12-01' },
          { id: 'p2', name: '口算', unit: '', daily: 0, total: 100, startDate: '' },
        ]),
        orlune_planlogs_v1: JSON.stringify(
          [1, 2, 3, 4, 5].map((d) => ({ planId: 'p1', date: `2026-12-0${d}`, amount: 100 })),
        ),
      },
    });
    await page.locator('.nav-btn[data-tab="read"]').click();
    await expect(page.locator('#plansNow .plan-amount').first()).toHaveText('500 / 2000 个（25%）');
    await expect(page.locator('#plansNow .plan-amount').nth(1)).toHaveText('0 / 100 （0%）');
    await expect(page.locator('#plansDone')).toHaveText('让起达成的计划越来越多吧！🎯');
    await page.locator('#planSel').selectOption('p2');
    await expect(page.locator('#planHint')).toHaveText('计量单位：（未设单位） · 每日目标 - · 总量 100');
    await page.locator('#planForm button[type="submit"]').click();
    expect(dialogs.at(-1)).toBe('alert:请填写今天的进度');

    await page.locator('#planSel').selectOption('p1');
    await page.locator('#planDate').fill('2026-12-14');
    await page.locator('#planAmount').fill('1500');
    await page.locator('#planForm button[type="submit"]').click();
    await expect(page.locator('#planDoneTag')).toHaveText('1 个');
    expect(await lines(page, '#plansDone .plan-dates span')).toEqual([
      '起：2026-12-01',
      '止：2026-12-14',
      '耗时：14 天',
    ]);
    expect(((await storedJson(page, 'orlune_plans_v1')) as unknown[])[0]).toMatchObject({
      total: -2000,
      finishDate: '2026-12-14',
    });
    await page.locator('#plansNow [data-finish="1"]').click();
    await expect(page.locator('#planDoneTag')).toHaveText('2 个');
    await page.locator('#plansDone [data-undo="1"]').click();
    await expect(page.locator('#plansNow li')).toHaveCount(1);

    const csv = await download(page, '#exportPlanLog');
    expect(csv.name).toBe('万能计划记录_20261214.csv');
    const rows = parseCsv(csv.bytes.subarray(3).toString('utf8'));
    expect(rows[0]).toEqual(['日期', '计划名', '计量', '当日进度']);
    expect(rows[1]).toEqual(['2026-12-14', '每日跳绳', '个', '1500']);
    expect(rows).toHaveLength(7);
  });
});
