import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { answerDialogs, FIXED_NOW, openApp, storedJson, enterTab } from './helpers';

const KEY = 'orlune_companion_v1';
const HISTORY = 'orlune_companion_v1_history';
/** The one-time history clean has run already, so seeded histories stay. */
const CLEANED = { orlune_companion_v1_history_cleaned: '1' };

/** The moment every run here starts: the page clock stands still there until a test moves it. */
const START = new Date(FIXED_NOW.getTime() + 10 * 60_000); // 2026-12-14 09:40 in Shanghai

async function openCompanion(page: Page, storage: Record<string, string> = {}): Promise<string[]> {
  const errors = await openApp(page, { storage: { ...CLEANED, ...storage } });
  await page.clock.pauseAt(START);
  await page.locator('.nav-btn[data-tab="timer"]').click();
  await expect(page.locator('#tipsCard li')).toHaveCount(4);
  return errors;
}

async function addPlan(page: Page, subject: string, count: string): Promise<void> {
  await page.locator('#planSubject').selectOption(subject);
  await page.locator('#planCount').fill(count);
  await page.locator('#btnAddPlan').click();
}

const lines = (page: Page, id: string) => page.locator(`#${id} li, #${id} p`).allInnerTexts();

test.describe('companion focus run', () => {
  test('a whole run of 数学 × 1 and 语文 × 1: focus, break (slept through), focus, record card', async ({ page }) => {
    const errors = await openCompanion(page);
    await page.locator('.role-btn[data-role="妈妈"]').click();
    await expect(page.locator('#currentCompanion')).toHaveText('当前学伴：👩 妈妈');
    await addPlan(page, '数学', '1');
    await addPlan(page, '语文', '1');
    expect(await lines(page, 'planList')).toEqual(['· 数学 × 1 🍅\n✕', '· 语文 × 1 🍅\n✕', '共 2 🍅（50 分钟）']);
    await page.locator('#companionNote').fill('  一起读了西游记  ');

    await page.locator('#btnStartCompanion').click();
    await expect(page.locator('#flowSetup')).toBeHidden();
    await expect(page.locator('#timerDisplay')).toHaveText('25:00');
    await expect(page.locator('#companionState')).toHaveText('开始时间：2026-12-14 09:40');
    await page.clock.runFor(60_000);
    await expect(page.locator('#timerDisplay')).toHaveText('24:00');
    expect(await storedJson(page, KEY)).toMatchObject({ cursor: { pi: 0, fi: 0, phase: 'study', remain: 1440 } });
    await page.clock.runFor(1440_000);
    await expect(page.locator('#timerMode')).toHaveText('🧸 休息中（5 分钟）');
    expect(await lines(page, 'planProgress')).toEqual(['▶️ 数学 1/1', '⬜ 语文 0/1']);

    // The window sleeps through the whole break and 10 s more: one late tick catches up.
    await page.clock.fastForward(310_000);
    await expect(page.locator('#timerMode')).toHaveText('📚 专注中 · 语文（第 1 个番茄）');
    await expect(page.locator('#timerDisplay')).toHaveText('24:50');
    expect(await lines(page, 'planProgress')).toEqual(['✅ 数学 1/1', '▶️ 语文 0/1']);

    await page.locator('#starScore [data-star="5"]').click();
    await expect(page.locator('#starScore')).toHaveText(/★\s*★\s*★\s*★\s*★/);
    await page.clock.runFor(1490_000);
    await expect(page.locator('#companionRecord')).toBeVisible();
    await expect(page.locator('#flowSetup')).toBeVisible();
    expect(await lines(page, 'recordBody')).toEqual([
      '🤝 学伴：👩 妈妈',
      '📅 日期：2026-12-14',
      '🕒 开始：09:40\u3000结束：10:35',
      '🍅 番茄：2 个（50 分钟）',
      '📝 学科：数学 1、语文 1',
      '💫 走神：0 次',
      '⭐ 评分：★★★★★ 5/5',
      '🔥 学伴连续打卡 1 天 · 本周 2 🍅 · 本月 2 🍅',
      '📖 一起读了西游记',
    ]);
    await expect(page.locator('#companionState')).toHaveText('上一次：2026-12-14 09:40');
    const record = (await storedJson(page, KEY)) as Record<string, unknown>;
    expect(record).toMatchObject({ bookNote: '一起读了西游记', score: 5, end: START.getTime() + 3300_000 });
    const midnight = new Date('2026-12-14T00:00:00+08:00').getTime();
    expect(await storedJson(page, HISTORY)).toEqual([
      {
        date: midnight,
        start: START.getTime(),
        end: START.getTime() + 3300_000,
        total: 2,
        distract: 0,
        score: 5,
        name: '妈妈',
        note: '一起读了西游记',
      },
    ]);
    expect(errors).toEqual([]);
  });

  test('ending early asks first; the card shows done and planned counts; a second run replaces the day', async ({
    page,
  }) => {
    let accept = false;
    const dialogs = answerDialogs(page, () => accept);
    await openCompanion(page);
    await page.locator('#btnStartCompanion').click();
    expect(dialogs.at(-1)).toBe('alert:先选一个此刻学伴对象');
    await page.locator('.role-btn[data-role="爸爸"]').click();
    await page.locator('#btnStartCompanion').click();
    expect(dialogs.at(-1)).toBe('alert:先添加至少一个学科的番茄');
    await addPlan(page, '数学', '3');
    await page.locator('#btnStartCompanion').click();
    await page.clock.runFor(1500_000);
    await page.locator('#btnDistractMinus').click();
    await expect(page.locator('#toast')).toHaveText('走神 -1（共 0 次）');
    await page.locator('#btnDistract').click();
    await expect(page.locator('#toast')).toHaveText('走神 +1（共 1 次）');
    await expect(page.locator('#toast')).toHaveClass(/show/);

    await page.locator('#btnEndCompanion').click();
    expect(dialogs.at(-1)).toBe('confirm:本次专注计划还未全部完成，确定结束吗？');
    await expect(page.locator('#flowActive')).toBeVisible();
    accept = true;
    await page.locator('#btnEndCompanion').click();
    await expect(page.locator('#companionRecord')).toBeVisible();
    const card = await lines(page, 'recordBody');
    expect(card.slice(3, 7)).toEqual([
      '🍅 番茄：1 个（25 分钟）',
      '📝 学科：数学 3',
      '💫 走神：1 次',
      '⭐ 评分：★★★★☆ 4/5',
    ]);
    expect(await storedJson(page, HISTORY)).toMatchObject([{ total: 1, score: 4, distract: 1 }]);

    // Started again from the ended record: done counts keep growing, the day's record is replaced.
    await page.locator('#btnStartCompanion').click();
    await page.clock.runFor(1500_000);
    await page.locator('#btnEndCompanion').click();
    expect(await storedJson(page, HISTORY)).toMatchObject([{ total: 2 }]);
    expect(await lines(page, 'recordBody')).toContain('🔥 学伴连续打卡 1 天 · 本周 2 🍅 · 本月 2 🍅');
  });

  test('pause, reset, and a reload mid-run shows the run stopped at its saved time', async ({ page }) => {
    await openCompanion(page);
    await page.locator('.role-btn[data-role="自定义"]').click();
    await expect(page.locator('#customWrap')).toBeVisible();
    await page.locator('#customName').pressSequentially('小熊');
    await expect(page.locator('#currentCompanion')).toHaveText('当前学伴：🧸 小熊');
    await addPlan(page, '其他', '2');
    await expect(page.locator('#planSubjectCustom')).toBeVisible();
    await page.locator('#planSubjectCustom').fill('练琴');
    await page.locator('#btnAddPlan').click();
    expect((await lines(page, 'planList')).slice(0, 2)).toEqual(['· 其他 × 2 🍅\n✕', '· 练琴 × 2 🍅\n✕']);
    await page.locator('#planList [data-plan-remove="0"]').click();
    await page.locator('#btnStartCompanion').click();

    await page.clock.runFor(5_000);
    await page.locator('#timerPause').click();
    await expect(page.locator('#timerPause')).toHaveText('▶️ 继续');
    await page.clock.runFor(5_000);
    await expect(page.locator('#timerDisplay')).toHaveText('24:55');
    await page.locator('#timerReset').click();
    await expect(page.locator('#timerDisplay')).toHaveText('25:00');
    await expect(page.locator('#toast')).toHaveText('已重置当前番茄计时');
    await page.locator('#timerPause').click();
    await page.clock.runFor(100_000);
    await expect(page.locator('#timerDisplay')).toHaveText('23:20');

    await page.reload();
    await page.locator('.nav-btn[data-tab="timer"]').click();
    await expect(page.locator('#timerDisplay')).toHaveText('23:20');
    await expect(page.locator('#timerPause')).toHaveText('▶️ 继续');
    await expect(page.locator('.role-btn[data-role="自定义"]')).toHaveClass(/selected/);
    await expect(page.locator('#customName')).toHaveValue('小熊');
    await page.clock.runFor(10_000);
    await expect(page.locator('#timerDisplay')).toHaveText('23:20');
    await page.locator('#timerPause').click();
    await page.clock.runFor(10_000);
    await expect(page.locator('#timerDisplay')).toHaveText('23:10');
  });

  test('clearing all data stops a running countdown and leaves the tab without a record', async ({ page }) => {
    answerDialogs(page);
    await openCompanion(page);
    await page.locator('.role-btn[data-role="爸爸"]').click();
    await addPlan(page, '英语', '2');
    await page.locator('#btnStartCompanion').click();
    await page.clock.runFor(3_000);
    await enterTab(page, 'settings');
    await page.locator('#clearAllData').click();
    await page.clock.runFor(5_000);
    expect(await storedJson(page, KEY)).toBeNull();
    await page.locator('.nav-btn[data-tab="timer"]').click();
    await expect(page.locator('#flowSetup')).toBeVisible();
    await expect(page.locator('#currentCompanion')).toHaveText('');
    await expect(page.locator('.role-btn.selected')).toHaveCount(0);
    await expect(page.locator('#planList')).toContainText('还没有计划');
    // Nothing counts on in the background and writes the record back.
    await page.clock.runFor(5_000);
    expect(await storedJson(page, KEY)).toBeNull();
  });

  test('clearing keeps the companion with an empty plan; the history stays', async ({ page }) => {
    const history = JSON.stringify([{ date: new Date('2026-12-13T00:00:00+08:00').getTime(), total: 3 }]);
    const dialogs = answerDialogs(page);
    await openCompanion(page, {
      [HISTORY]: history,
      [KEY]: JSON.stringify({
        role: '妈妈',
        icon: '👩',
        name: '妈妈',
        plan: [{ subject: '数学', count: 1, done: 1 }],
        distract: 0,
        start: new Date('2026-12-13T20:00:00+08:00').getTime(),
        end: new Date('2026-12-13T20:25:00+08:00').getTime(),
        score: 3,
        cursor: { pi: 0, fi: 0, phase: 'study', remain: 0 },
        bookNote: '',
      }),
    });
    await expect(page.locator('#companionState')).toHaveText(
      '上一次：2026-12-13 20:00（这是昨天，可清除后重新制定今日计划）',
    );
    // Yesterday was the Sunday of last week: the month counts it, the week and the streak do not.
    expect(await lines(page, 'recordBody')).toContain('🔥 学伴连续打卡 0 天 · 本周 0 🍅 · 本月 3 🍅');
    await page.locator('#btnClearRecord').click();
    expect(dialogs.at(-1)).toBe('confirm:清除当前学伴记录，重新制定今日计划？');
    await expect(page.locator('#companionRecord')).toBeHidden();
    await expect(page.locator('#companionState')).toHaveText('');
    expect(await storedJson(page, KEY)).toMatchObject({ name: '妈妈', plan: [], distract: 0 });
    expect(JSON.parse((await page.evaluate((k) => localStorage.getItem(k), HISTORY))!)).toEqual(JSON.parse(history));
    await page.reload();
    await page.locator('.nav-btn[data-tab="timer"]').click();
    await expect(page.locator('#currentCompanion')).toHaveText('当前学伴：👩 妈妈');
  });

  test('garbage in the record and the history draws, loses nothing, and a broken run is discarded', async ({
    page,
  }) => {
    const history = JSON.stringify([
      'junk',
      null,
      { date: '2026-12-14', total: '2', score: 90, start: '19:30', end: '19:50' },
      { date: new Date('2026-12-14T00:00:00+08:00').getTime(), total: 'x' },
    ]);
    const garbage = JSON.stringify({ name: 42, icon: 7, plan: { a: 1 }, distract: 'many', score: 'x' });
    const errors = await openCompanion(page, { [HISTORY]: history, [KEY]: garbage });
    await expect(page.locator('#currentCompanion')).toHaveText('当前学伴：🧸 42');
    await expect(page.locator('#planList')).toContainText('还没有计划');
    expect(await page.evaluate((k) => localStorage.getItem(k), HISTORY)).toBe(history);
    expect(errors).toEqual([]);

    const broken = JSON.stringify({ name: '妈妈', start: FIXED_NOW.getTime(), plan: 'x', cursor: null });
    const page2 = await page.context().newPage();
    await page2.addInitScript((v) => localStorage.setItem('orlune_companion_v1', v), broken);
    await page2.goto('/');
    expect(await page2.evaluate(() => localStorage.getItem('orlune_companion_v1'))).toBe('null');
  });
});

test.describe('share card', () => {
  /** Reads pixels of a PNG in the page. */
  async function pixels(page: Page, png: Buffer, points: Array<[number, number]>) {
    return page.evaluate(
      async ({ data, points }) => {
        const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(bitmap, 0, 0);
        return {
          size: [bitmap.width, bitmap.height],
          at: points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3))),
        };
      },
      { data: png.toString('base64'), points },
    );
  }

  const ended = JSON.stringify({
    role: '妈妈',
    icon: '👩',
    name: '妈妈',
    plan: [{ subject: '数学', count: 2, done: 2 }],
    distract: 0,
    start: FIXED_NOW.getTime() - 3600_000,
    end: FIXED_NOW.getTime() - 600_000,
    score: 5,
    cursor: { pi: 0, fi: 1, phase: 'study', remain: 0 },
    bookNote: '读了一章',
  });

  test('without a share sheet the 600 × 400 card is downloaded and drawn as laid out', async ({ page }) => {
    await openCompanion(page, { [KEY]: ended });
    await page.evaluate(() => {
      // Chromium on Linux has no share sheet; make sure of it.
      Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
    });
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#btnShare').click()]);
    expect(download.suggestedFilename()).toBe('Orlune-学伴卡片.png');
    await expect(page.locator('#toast')).toHaveText('图片已生成，去微信发送即可');
    const png = readFileSync((await download.path())!);
    const { size, at } = await pixels(page, png, [
      [2, 2],
      [597, 397],
      [60, 70],
      [540, 90],
      [90, 322],
      [520, 332],
      [300, 300],
    ]);
    expect(size).toEqual([600, 400]);
    const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    const near = (got: number[], want: number[], label: string) =>
      expect(
        got.every((c, i) => Math.abs(c - want[i]!) <= 6),
        `${got} ≈ ${want} (${label})`,
      ).toBe(true);
    /** The panel (white at .88) lies over the dots, which show through faintly. */
    const underPanel = (hex: string) => rgb(hex).map((c) => c * 0.12 + 255 * 0.88);
    near(at[0]!, rgb('#fff3d6'), 'gradient start');
    near(at[1]!, rgb('#dcefff'), 'gradient end');
    near(at[2]!, underPanel('#ffd28a'), 'dot 1');
    near(at[3]!, underPanel('#ffb3c8'), 'dot 2');
    near(at[4]!, underPanel('#a9d8ff'), 'dot 3');
    near(at[5]!, underPanel('#c9b6ff'), 'dot 4');
    // Inside the panel, between the lines: nearly white over the gradient.
    expect(at[6]!.every((c) => c >= 240)).toBe(true);
  });

  test('a share sheet that takes files gets the picture and the text', async ({ page }) => {
    await openCompanion(page, { [KEY]: ended });
    await page.evaluate(() => {
      const w = window as unknown as { shared: unknown[] };
      w.shared = [];
      Object.defineProperty(navigator, 'canShare', { value: () => true, configurable: true });
      Object.defineProperty(navigator, 'share', {
        value: async (data: ShareData) => {
          w.shared.push({
            title: data.title,
            text: data.text,
            files: data.files?.map((f) => [f.name, f.type, f.size > 0]),
          });
          throw new DOMException('cancelled', 'AbortError');
        },
        configurable: true,
      });
    });
    const dialogs = answerDialogs(page);
    await page.locator('#btnShare').click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { shared: unknown[] }).shared))
      .toEqual([
        {
          title: 'Orlune',
          text: '我刚专注了 50 分钟，完成 2 个番茄🍅，一起用Orlune养习惯吧~',
          files: [['Orlune-学伴卡片.png', 'image/png', true]],
        },
      ]);
    // The user cancelled the sheet: nothing is said.
    expect(dialogs).toEqual([]);
  });
  test('the later ways: a sheet without files gets the text; no picture copies the text; a broken drawing is told in Chinese', async ({
    page,
  }) => {
    await openCompanion(page, { [KEY]: ended });
    const dialogs = answerDialogs(page);
    const text = '我刚专注了 50 分钟，完成 2 个番茄🍅，一起用Orlune养习惯吧~';
    await page.evaluate(() => {
      const w = window as unknown as { seen: unknown[] };
      w.seen = [];
      Object.defineProperty(navigator, 'canShare', { value: () => false, configurable: true });
      Object.defineProperty(navigator, 'share', {
        value: async (data: ShareData) => void w.seen.push(['share', data.title, data.text, data.files ?? null]),
        configurable: true,
      });
      Object.defineProperty(navigator, 'clipboard', {
        value: { writeText: async (t: string) => void w.seen.push(['copy', t]) },
        configurable: true,
      });
    });
    const seen = () => page.evaluate(() => (window as unknown as { seen: unknown[] }).seen.splice(0));

    // A share sheet that takes no files: title and text only.
    await page.locator('#btnShare').click();
    await expect.poll(seen).toEqual([['share', 'Orlune', text, null]]);

    // No picture comes out of the canvas: the text goes to the clipboard instead, and no sheet opens.
    await page.evaluate(() => {
      HTMLCanvasElement.prototype.toBlob = function (cb: BlobCallback) {
        cb(null);
      };
    });
    await page.locator('#btnShare').click();
    await expect.poll(seen).toEqual([['copy', text]]);

    // Drawing itself fails: the alert is in Chinese, not the engine's message.
    await page.evaluate(() => {
      HTMLCanvasElement.prototype.getContext = () => {
        throw new TypeError('Failed to execute getContext');
      };
    });
    await page.locator('#btnShare').click();
    await expect.poll(() => dialogs.slice()).toEqual(['alert:分享失败：图片生成出错，请稍后再试']);
    expect(await seen()).toEqual([]);
  });
});
