import { expect, test, type Page } from '@playwright/test';
import { openApp, storedJson, enterTab } from './helpers';

/** Answers confirmations with `accept` (alerts always) and records every dialog's text. */
function answerDialogs(page: Page, accept: () => boolean): string[] {
  const seen: string[] = [];
  page.on('dialog', async (d) => {
    seen.push(`${d.type()}:${d.message()}`);
    if (d.type() === 'alert' || accept()) await d.accept();
    else await d.dismiss();
  });
  return seen;
}

async function openSettings(page: Page, storage: Record<string, string> = {}): Promise<string[]> {
  const errors = await openApp(page, { storage });
  await page.locator('.nav-btn[data-tab="settings"]').click();
  await expect(page.locator('#setSchedule')).not.toBeEmpty();
  return errors;
}

const json = (v: unknown) => JSON.stringify(v);

const SCHEDULE = [
  { time: '07:30-08:00', content: '起床', emoji: '🌅', type: '休息' },
  { time: '08:00-09:00', content: '晨读', emoji: '📖', type: '学习', day: '工作日' },
  { time: '10:00-11:00', content: '运动', emoji: '💪', type: '运动' },
];

test.describe('settings editors', () => {
  const editors = [
    {
      name: 'schedule',
      list: 'setSchedule',
      add: '#addScheduleRow',
      key: 'orlune_schedule_v1',
      field: 'content',
      question: '确定删除这条作息吗？删除后不可恢复。',
      fresh: { time: '', content: '', emoji: '📌', type: '', day: '每天' },
      today: '#todaySchedule',
    },
    {
      name: 'tasks',
      list: 'setTasks',
      add: '#addTaskRow',
      key: 'orlune_tasks_v1',
      field: 'name',
      question: '确定删除这条任务吗？删除后不可恢复。',
      fresh: { name: '', target: '', emoji: '✅' },
      today: '#taskList',
    },
    {
      name: 'alarms',
      list: 'setAlarms',
      add: '#addAlarmRow',
      key: 'orlune_alarms_v1',
      field: 'content',
      question: '确定删除这个闹钟吗？删除后不可恢复。',
      fresh: { time: '', content: '', enabled: true, repeat: 'daily' },
      today: null,
    },
    {
      name: 'goals',
      list: 'setMilestones',
      add: '#addMilestoneRow',
      key: 'orlune_shortterm_v1',
      field: 'name',
      question: '确定删除这个短期目标吗？删除后不可恢复。',
      fresh: { date: '2026-12-14', name: '' },
      today: '#milestoneCheckList',
    },
    {
      name: 'reading plans',
      list: 'setReadingPlans',
      add: '#addReadingPlanRow',
      key: 'orlune_readingplans_v1',
      field: 'name',
      question: '确定删除这本书的阅读计划吗？删除后不可恢复。',
      fresh: { name: '', mode: 'pages', startDate: '2026-12-14' },
      today: null,
    },
    {
      name: 'general plans',
      list: 'setPlans',
      add: '#addPlanRow',
      key: 'orlune_plans_v1',
      field: 'name',
      question: '确定删除这个计划吗？删除后不可恢复。',
      fresh: { name: '', unit: '', daily: 0, total: 0, startDate: '2026-12-14' },
      today: null,
    },
  ];

  for (const ed of editors) {
    test(`${ed.name}: add, edit, refused and accepted delete, kept over a reload`, async ({ page }) => {
      const errors = await openSettings(page, {
        orlune_schedule_v1: json(SCHEDULE),
        orlune_tasks_v1: json([{ id: 'a', name: '口算', target: '1页', emoji: '🔢' }]),
        orlune_alarms_v1: json([{ time: '07:30', content: '起床', enabled: true, repeat: 'daily' }]),
        orlune_shortterm_v1: json([{ date: '2026-12-31', name: '期末' }]),
        orlune_readingplans_v1: json([{ id: 'book1', name: '父与子', mode: 'pages', daily: 10, total: 200 }]),
        orlune_plans_v1: json([{ id: 'p1', name: '跳绳', unit: '个', daily: 100, total: 2000 }]),
      });
      let accept = false;
      const dialogs = answerDialogs(page, () => accept);
      const rows = page.locator(`#${ed.list} > .set-row`);
      const before = (await storedJson(page, ed.key)) as unknown[];

      await page.locator(ed.add).click();
      await expect(rows).toHaveCount(before.length + 1);
      const afterAdd = (await storedJson(page, ed.key)) as Array<Record<string, unknown>>;
      // Alarms are shown sorted by time: the new one, without a time, stands first.
      const fresh = ed.name === 'alarms' ? afterAdd[afterAdd.length - 1] : afterAdd.at(-1);
      expect(fresh).toMatchObject(
        ed.fresh.name === '' && ed.name === 'goals' ? { ...ed.fresh, name: '新目标' } : ed.fresh,
      );

      const newRow = ed.name === 'alarms' ? rows.first() : rows.last();
      const input = newRow.locator(`[data-field="${ed.field}"]`);
      await input.fill('');
      await input.pressSequentially('<b>新的</b>');
      await expect
        .poll(async () => ((await storedJson(page, ed.key)) as Array<Record<string, unknown>>).at(-1)![ed.field])
        .toBe('<b>新的</b>');
      await input.press('Tab');
      if (ed.today) {
        await page.locator('.nav-btn[data-tab="today"]').click();
        await expect(page.locator(ed.today)).toContainText('<b>新的</b>');
        expect(await page.locator(`${ed.today} b`).count()).toBe(0);
        await page.locator('.nav-btn[data-tab="settings"]').click();
      }

      const stored = await storedJson(page, ed.key);
      await newRow.locator('.del-btn').click();
      expect(dialogs.at(-1)).toBe('confirm:' + ed.question);
      await expect(rows).toHaveCount(before.length + 1);
      expect(await storedJson(page, ed.key)).toEqual(stored);

      accept = true;
      await rows.first().locator('.del-btn').click();
      await expect(rows).toHaveCount(before.length);
      const remaining = (await storedJson(page, ed.key)) as unknown[];
      expect(remaining).toHaveLength(before.length);

      await page.reload();
      await page.locator('.nav-btn[data-tab="settings"]').click();
      await expect(rows).toHaveCount(before.length);
      expect(await storedJson(page, ed.key)).toEqual(remaining);
      expect(errors).toEqual([]);
    });
  }

  test('typing fast in the middle of a field keeps caret and characters; the header follows', async ({ page }) => {
    await openSettings(page, { orlune_schedule_v1: json(SCHEDULE), orlune_profile_v1: json({ name: '苗苗' }) });
    const content = page.locator('#setSchedule [data-field="content"]').first();
    await content.click();
    await content.press('End');
    await content.press('ArrowLeft');
    await page.keyboard.type('早早早早早早早早', { delay: 0 });
    await expect(content).toHaveValue('起早早早早早早早早床');
    expect(await content.evaluate((el: HTMLInputElement) => el.selectionStart)).toBe(9);
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ content: string }>)[0]!.content).toBe(
      '起早早早早早早早早床',
    );

    const name = page.locator('[data-pf="name"]');
    await name.fill('小满');
    await expect(page.locator('#subTitle')).toHaveText('🧑 小满');
    expect(await storedJson(page, 'orlune_profile_v1')).toEqual({ name: '小满' });

    await page.locator('#setSchedule [data-field="time"]').nth(2).focus();
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('0'); // 10:00-11:00 stays 10:00-11:00 after one character out and in
    await expect(page.locator('#scheduleProp .prop-legend')).toContainText('运动 40%');
  });

  test('a category choice fills the button and commits; the share summary follows', async ({ page }) => {
    await openSettings(page, {
      orlune_schedule_v1: json([
        { time: '08:00-09:00', content: 'a', emoji: '', type: '学习' },
        { time: '23:00-01:00', content: 'b', emoji: '', type: '' },
        { time: '21:00', content: 'c', emoji: '', type: '休息' },
      ]),
    });
    await expect(page.locator('#scheduleProp .prop-legend')).toHaveText(/学习 100%.*休息 0%/);
    const second = page.locator('#setSchedule .sched-row').nth(1);
    await expect(second.locator('.cat-btn.selected')).toHaveCount(0);
    await second.locator('[data-cat="休息"]').click();
    await expect(page.locator('#setSchedule .sched-row').nth(1).locator('.cat-btn.selected')).toHaveText('休息');
    await expect(page.locator('#scheduleProp .prop-legend')).toHaveText(/学习 33%.*休息 67%/);
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ type: string }>)[1]!.type).toBe('休息');
    const bg = await page
      .locator('#setSchedule .sched-row')
      .nth(1)
      .locator('.cat-btn.selected')
      .evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(bg).toBe('rgb(124, 58, 237)');
  });

  test('rows of garbage are drawn with empty fields and repaired by editing', async ({ page }) => {
    const errors = await openSettings(page, {
      orlune_schedule_v1: json([{ time: 800, content: { x: 1 }, emoji: ['📖'], type: 5, day: null }, SCHEDULE[0]]),
      orlune_tasks_v1: json([{ name: null, target: { a: 1 } }]),
      orlune_readingplans_v1: json([{ id: 'b', name: '书', mode: 'pages', daily: 'abc', total: -300 }]),
    });
    const first = page.locator('#setSchedule .sched-row').first();
    await expect(first.locator('[data-field="content"]')).toHaveValue('');
    await expect(first.locator('[data-icon]')).toHaveText('📌');
    await expect(page.locator('#setTasks [data-field="name"]')).toHaveValue('');
    await expect(page.locator('#setReadingPlans [data-field="total"]')).toHaveValue('-300');
    await expect(page.locator('#setReadingPlans [data-field="daily"]')).toHaveValue('');
    await first.locator('[data-field="content"]').fill('修好了');
    await first.locator('[data-field="content"]').press('Tab');
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ content: string }>)[0]!.content).toBe('修好了');
    const total = page.locator('#setReadingPlans [data-field="total"]');
    await total.fill('300页');
    await total.press('Tab');
    expect(((await storedJson(page, 'orlune_readingplans_v1')) as Array<{ total: number }>)[0]!.total).toBe(300);
    expect(errors).toEqual([]);
  });

  test('alarm rows are sorted by time and changes reach the right alarm', async ({ page }) => {
    await openSettings(page, {
      orlune_alarms_v1: json([
        { time: '21:00', content: '睡觉', enabled: true, repeat: 'daily' },
        { time: '07:30', content: '起床', enabled: true, repeat: 'weekday' },
      ]),
    });
    const rows = page.locator('#setAlarms > .set-row');
    await expect(rows.first().locator('[data-field="content"]')).toHaveValue('起床');
    await expect(rows.first().locator('[data-repeat]')).toHaveAttribute('title', '工作日');
    await rows.first().locator('[data-field="enabled"]').uncheck();
    await expect
      .poll(async () =>
        ((await storedJson(page, 'orlune_alarms_v1')) as Array<{ enabled: boolean }>).map((a) => a.enabled),
      )
      .toEqual([true, false]);
  });
});

test.describe('working copy', () => {
  test('a goal pinned on Today stays pinned after a schedule edit in settings', async ({ page }) => {
    await openApp(page, {
      storage: {
        orlune_schedule_v1: json(SCHEDULE),
        orlune_shortterm_v1: json([{ date: '2026-12-31', name: '期末' }]),
      },
    });
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await expect(page.locator('#setSchedule .sched-row')).toHaveCount(3);
    await enterTab(page, 'today');
    await page.locator('#milestoneCheckList [data-pin]').click();
    await expect(page.locator('#milestoneList')).toContainText('期末');
    await page.locator('.nav-btn[data-tab="settings"]').click();
    const content = page.locator('#setSchedule [data-field="content"]').first();
    await content.fill('起床啦');
    await content.press('Tab');
    await page.locator('#setSchedule [data-cat="学习"]').first().click();
    expect(await storedJson(page, 'orlune_shortterm_v1')).toEqual([{ date: '2026-12-31', name: '期末', pinned: true }]);
    await page.locator('.nav-btn[data-tab="today"]').click();
    await expect(page.locator('#milestoneList')).toContainText('期末');
    await expect(page.locator('#todaySchedule')).toContainText('起床啦');
  });

  test('after a clear the fields are empty and an edit does not bring the old name back', async ({ page }) => {
    await openSettings(page, { orlune_profile_v1: json({ name: '苗苗', stage: '二年级' }) });
    answerDialogs(page, () => true);
    await expect(page.locator('[data-pf="name"]')).toHaveValue('苗苗');
    await page.locator('#clearAllData').click();
    await expect(page.locator('[data-pf="name"]')).toHaveValue('');
    await expect(page.locator('#setSchedule')).toContainText('还没有作息项');
    await page.locator('[data-pf="stage"]').fill('三年级');
    await page.locator('[data-pf="stage"]').press('Tab');
    await page.locator('#addTaskRow').click();
    expect(await storedJson(page, 'orlune_profile_v1')).toEqual({ stage: '三年级' });
    await page.reload();
    await expect(page.locator('#subTitle')).toHaveText('');
  });
});

test.describe('pickers', () => {
  test('icon and day pickers choose, toggle and close', async ({ page }) => {
    await openSettings(page, { orlune_schedule_v1: json(SCHEDULE) });
    const icon = page.locator('#setSchedule [data-icon]').first();
    await icon.click();
    const panel = page.locator('#iconFloat');
    await expect(panel).toBeVisible();
    await expect(panel.locator('.pick-choice')).toHaveCount(40);
    await expect(panel.locator('.pick-title')).toHaveText('选择图标');
    await icon.click();
    await expect(panel).toBeHidden();
    await icon.click();
    await panel.locator('[title="游泳"]').click();
    await expect(panel).toBeHidden();
    await expect(page.locator('#setSchedule [data-icon]').first()).toHaveText('🏊');
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ emoji: string }>)[0]!.emoji).toBe('🏊');

    const day = page.locator('#setSchedule [data-day]').nth(1);
    await day.click();
    await expect(page.locator('#dayFloat .pick-choice.selected')).toHaveAttribute('title', '工作日');
    await page.locator('#settingsHint').click();
    await expect(page.locator('#dayFloat')).toBeHidden();
    await day.click();
    await page.locator('#dayFloat [title="节假日"]').click();
    await expect(page.locator('#setSchedule [data-day]').nth(1)).toHaveText('🎉');
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ day: string }>)[1]!.day).toBe('节假日');
  });

  test('time range: validation, clearing an earlier end, empty and end-only times', async ({ page }) => {
    await openSettings(page, {
      orlune_schedule_v1: json([{ time: '20:00-19:00', content: 'a', emoji: '', type: '' }, ...SCHEDULE]),
    });
    const dialogs = answerDialogs(page, () => true);
    const time = page.locator('#setSchedule [data-field="time"]').first();
    const panel = page.locator('#timePickFloat');
    await time.click();
    await expect(panel).toBeVisible();
    await expect(panel.locator('[data-start]')).toBeFocused();
    await expect(panel.locator('[data-start]')).toHaveValue('20:00');
    await expect(panel.locator('[data-end]')).toHaveValue('');

    await panel.locator('[data-start]').fill('08:00');
    await panel.locator('[data-end]').fill('08:00');
    await panel.locator('[data-ok]').click();
    expect(dialogs.at(-1)).toBe('alert:结束时间不能早于或等于开始时间');
    await expect(panel).toBeVisible();

    await panel.locator('[data-end]').fill('09:15');
    await panel.locator('[data-start]').fill('10:00');
    await expect(panel.locator('[data-end]')).toHaveValue('');
    await panel.locator('[data-start]').fill('');
    await panel.locator('[data-end]').fill('21:00');
    await panel.locator('[data-ok]').click();
    await expect(panel).toBeHidden();
    await expect(time).toHaveValue('-21:00');
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ time: string }>)[0]!.time).toBe('-21:00');

    await time.click();
    await panel.locator('[data-end]').fill('');
    await panel.locator('[data-ok]').click();
    expect(((await storedJson(page, 'orlune_schedule_v1')) as Array<{ time: string }>)[0]!.time).toBe('');
  });

  test('alarm time and repeat; an alarm near the bottom edge opens its picker above the field', async ({ page }) => {
    await page.setViewportSize({ width: 390, height: 700 });
    await openSettings(page, {
      orlune_alarms_v1: json(
        Array.from({ length: 8 }, (_, i) => ({
          time: `0${i + 1}:00`,
          content: '提醒' + i,
          enabled: true,
          repeat: 'daily',
        })),
      ),
    });
    const dialogs = answerDialogs(page, () => true);
    const field = page.locator('#setAlarms [data-field="time"]').nth(7);
    await field.evaluate((el) => {
      el.scrollIntoView({ block: 'end' });
      window.scrollBy(0, 90); // the bottom navigation bar covers the last 64 pixels
    });
    const box = (await field.boundingBox())!;
    expect(box.y + box.height).toBeGreaterThan(700 - 200);
    await field.click();
    const panel = page.locator('#alarmTimeFloat');
    await expect(panel).toBeVisible();
    const pbox = (await panel.boundingBox())!;
    expect(pbox.y + pbox.height).toBeLessThanOrEqual(box.y - 5);
    expect(pbox.y).toBeGreaterThanOrEqual(8);
    await expect(panel.locator('[data-alarm-time]')).toHaveValue('08:00');
    await panel.locator('[data-alarm-time]').fill('');
    await panel.locator('[data-ok]').click();
    expect(dialogs.at(-1)).toBe('alert:请选择时间');
    await panel.locator('[data-alarm-time]').fill('06:45');
    await panel.locator('[data-ok]').click();
    await expect(panel).toBeHidden();
    // Sorted by time, the changed alarm now stands before 07:00.
    await expect(page.locator('#setAlarms [data-field="time"]').nth(6)).toHaveValue('06:45');
    expect(((await storedJson(page, 'orlune_alarms_v1')) as Array<{ time: string }>)[7]!.time).toBe('06:45');

    await page.locator('#setAlarms [data-repeat]').nth(6).click();
    await expect(page.locator('#alarmRepeatFloat .pick-choice.selected')).toHaveAttribute('title', '每天');
    await page.locator('#alarmRepeatFloat [title="单次"]').click();
    await expect(page.locator('#setAlarms [data-repeat]').nth(6)).toHaveText('1️⃣');
    expect(((await storedJson(page, 'orlune_alarms_v1')) as Array<{ repeat: string }>)[7]!.repeat).toBe('once');
  });
});

test.describe('dragging schedule rows', () => {
  async function handleCentre(page: Page, n: number) {
    const b = (await page.locator('#setSchedule [data-drag]').nth(n).boundingBox())!;
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  }
  async function rowTop(page: Page, n: number) {
    return (await page.locator('#setSchedule .sched-row').nth(n).boundingBox())!.y;
  }

  test('the third row dragged above the first moves whole, typed text included', async ({ page }) => {
    await openSettings(page, { orlune_schedule_v1: json(SCHEDULE) });
    const content = page.locator('#setSchedule [data-field="content"]').nth(2);
    await content.fill('运动（刚输入）');
    const from = await handleCentre(page, 2);
    const top = await rowTop(page, 0);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, top + 4, { steps: 12 });
    await expect(page.locator('#setSchedule .sched-row.dragging')).toHaveCount(1);
    await page.mouse.up();
    await expect(page.locator('#setSchedule .sched-row.dragging')).toHaveCount(0);
    expect(await storedJson(page, 'orlune_schedule_v1')).toEqual([
      { ...SCHEDULE[2], content: '运动（刚输入）' },
      SCHEDULE[0],
      SCHEDULE[1],
    ]);
    await expect(page.locator('#setSchedule [data-field="content"]').first()).toHaveValue('运动（刚输入）');
    await expect(page.locator('#setSchedule [data-day]').nth(2)).toHaveText('💼');
  });

  test('a 4-pixel wiggle on the handle neither reorders nor commits', async ({ page }) => {
    await openSettings(page, { orlune_schedule_v1: json(SCHEDULE) });
    const before = await page.evaluate(() => localStorage.getItem('orlune_schedule_v1'));
    await page.evaluate(() => {
      // eslint-disable-next-line @typescript-eslint/unbound-method -- called with the storage as `this`
      const real = Storage.prototype.setItem;
      (window as unknown as { writes: string[] }).writes = [];
      Storage.prototype.setItem = function (k: string, v: string) {
        (window as unknown as { writes: string[] }).writes.push(k);
        return real.call(this, k, v);
      };
    });
    const at = await handleCentre(page, 0);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    for (const [dx, dy] of [
      [4, 0],
      [0, 4],
      [-4, 4],
      [4, -4],
      [0, 0],
    ])
      await page.mouse.move(at.x + dx!, at.y + dy!);
    await expect(page.locator('#setSchedule .sched-row.dragging')).toHaveCount(0);
    await page.mouse.up();
    expect(await page.evaluate(() => localStorage.getItem('orlune_schedule_v1'))).toBe(before);
    expect(await page.evaluate(() => (window as unknown as { writes: string[] }).writes)).toEqual([]);
  });

  test.describe('with a touch screen', () => {
    test.use({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });

    test('a finger drags the first row below the second', async ({ page }) => {
      await openSettings(page, { orlune_schedule_v1: json(SCHEDULE) });
      const from = await handleCentre(page, 0);
      const second = (await page.locator('#setSchedule .sched-row').nth(1).boundingBox())!;
      const cdp = await page.context().newCDPSession(page);
      const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', p?: { x: number; y: number }) =>
        cdp.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
      await touch('touchStart', from);
      const toY = second.y + second.height * 0.8;
      for (let i = 1; i <= 10; i++) await touch('touchMove', { x: from.x, y: from.y + ((toY - from.y) * i) / 10 });
      await touch('touchEnd');
      await expect
        .poll(async () =>
          ((await storedJson(page, 'orlune_schedule_v1')) as Array<{ content: string }>).map((r) => r.content),
        )
        .toEqual(['晨读', '起床', '运动']);
    });
  });
});

test.describe('printing', () => {
  async function stubPrint(page: Page) {
    await page.evaluate(() => {
      const w = window as unknown as {
        printed: Array<{ printing: boolean; blocks: string[]; titles: string[]; brand: string; foot: string }>;
      };
      w.printed = [];
      window.print = () => {
        const area = document.getElementById('printModuleArea')!;
        w.printed.push({
          printing: document.body.classList.contains('printing-module'),
          blocks: [...area.querySelectorAll<HTMLElement>('.print-block')].map((b) => b.dataset.block!),
          titles: [...area.querySelectorAll('.print-title')].map((t) => t.textContent!),
          brand: area.querySelector('.print-brand')!.textContent!,
          foot: area.querySelector('.print-foot')!.textContent!,
        });
      };
    });
  }

  test('the ticked blocks print with titles, header and footer; the printing mark goes afterwards', async ({
    page,
  }) => {
    await openSettings(page, {
      orlune_schedule_v1: json([{ time: '07:30', content: '<i>起床</i>', type: '休息' }]),
      orlune_tasks_v1: json([]),
    });
    await stubPrint(page);
    const dialogs = answerDialogs(page, () => true);
    await page.locator('#printModuleBtn').click();
    let printed = await page.evaluate(() => (window as unknown as { printed: unknown[] }).printed);
    expect(printed).toEqual([
      {
        printing: true,
        blocks: ['schedule', 'tasks', 'goals'],
        titles: ['我 的作息表', '我 的每日任务', '我 的短期目标'],
        brand: 'Orlune',
        foot: 'Orlune · 数据保存在本浏览器（设置与记录）',
      },
    ]);
    const cells = page.locator('#printModuleArea [data-block="schedule"] tbody td');
    await expect(cells).toHaveText(['每天', '07:30', ' <i>起床</i>', '休息']);
    await expect(page.locator('#printModuleArea [data-block="tasks"] thead th')).toHaveText(['任务', '目标']);
    await expect(page.locator('body')).toHaveClass(/printing-module/);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await expect(page.locator('body')).not.toHaveClass(/printing-module/);

    // Print media shows only the sheet while printing.
    await page.evaluate(() => document.body.classList.add('printing-module'));
    await page.emulateMedia({ media: 'print' });
    await expect(page.locator('#printModuleArea')).toBeVisible();
    await expect(page.locator('.app-main')).toBeHidden();
    await page.emulateMedia({ media: 'screen' });
    await page.evaluate(() => document.body.classList.remove('printing-module'));

    await page.locator('#printSchedule').uncheck();
    await page.locator('#printMilestones').uncheck();
    await page.locator('[data-pf="name"]').fill('苗苗');
    await page.locator('#printModuleBtn').click();
    printed = await page.evaluate(() => (window as unknown as { printed: unknown[] }).printed);
    expect(printed[1]).toMatchObject({ blocks: ['tasks'], titles: ['苗苗 的每日任务'] });

    await page.locator('#printTasks').uncheck();
    await page.locator('#printModuleBtn').click();
    expect(dialogs.at(-1)).toBe('alert:请至少勾选一个要打印的模块');
    expect(await page.evaluate(() => (window as unknown as { printed: unknown[] }).printed.length)).toBe(2);
  });
});
