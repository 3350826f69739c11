import { expect, test, type Page } from '@playwright/test';

/** Wednesday 2026-08-12, 09:15 in Shanghai (the configured time zone). */
const WED_0915 = new Date('2026-08-12T09:15:00+08:00');

/**
 * Seeds storage once per test: later navigations (reloads) keep what the page saved. The
 * first-run guide counts as completed so that nothing covers the Today tab.
 */
async function seed(page: Page, values: Record<string, unknown> = {}): Promise<void> {
  await page.addInitScript((vals) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('orlune_guide_seen_v1', 'true');
    for (const [k, v] of Object.entries(vals)) localStorage.setItem(k, JSON.stringify(v));
  }, values);
}

async function open(page: Page, time: Date, values: Record<string, unknown> = {}): Promise<void> {
  await page.clock.install({ time });
  await seed(page, values);
  await page.goto('/');
}

const stored = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);

test.describe('Today tab', () => {
  test("schedule: today's rows and the one-tap reminder, saved across a reload", async ({ page }) => {
    await open(page, WED_0915, {
      orlune_schedule_v1: [
        { time: '19:30-20:30', content: '亲子阅读/讲故事', emoji: '📚', type: '学习' },
        { time: '09:00-10:00', content: '游泳课', emoji: '', type: '运动', day: '节假日' },
        { time: '08:00-09:00', content: '晨读', emoji: '', type: '自定义', day: '工作日' },
      ],
      orlune_alarms_v1: [{ time: '19:30', content: '亲子阅读', enabled: true, repeat: 'daily' }],
    });
    const rows = page.locator('#todaySchedule .schedule-row');
    await expect(page.locator('#todayProgressTag')).toHaveText('2 项');
    await expect(rows).toHaveText([/19:30-20:30\s*📚 亲子阅读\/讲故事\s*学习/, /08:00-09:00\s*📌 晨读\s*自定义/]);
    const button = rows.first().locator('[data-remind]');
    await expect(button).toHaveText('✓');
    await expect(button).toHaveAttribute('title', '已加入今日提醒');

    await button.click();
    await expect(page.locator('.toast').last()).toHaveText('已移除该提醒');
    await expect(button).toHaveText('🔔');
    await expect(page.locator('#todayAlarms')).toContainText('今天没有启用的提醒');
    expect(await stored(page, 'orlune_alarms_v1')).toEqual([]);

    await button.click();
    await expect(page.locator('.toast').last()).toHaveText('已加入今日提醒');
    const added = [{ time: '19:30', content: '亲子阅读/讲故事', enabled: true, repeat: 'daily' }];
    expect(await stored(page, 'orlune_alarms_v1')).toEqual(added);

    await page.reload();
    await expect(rows.first().locator('[data-remind]')).toHaveText('✓');
    await expect(page.locator('#todayAlarmTag')).toHaveText('1 项');
    await expect(page.locator('#todayAlarms .alarm-line')).toHaveText([/19:30\s*亲子阅读\/讲故事/]);
  });

  test('alarms: passed, next, and a schedule row matched by a disabled alarm', async ({ page }) => {
    await open(page, WED_0915, {
      orlune_alarms_v1: [
        { time: '21:00', content: '睡觉', enabled: true, repeat: 'daily' },
        { time: '07:30', content: '起床', enabled: true, repeat: 'weekday' },
        { time: '09:15', content: '现在这条', enabled: true, repeat: 'once' },
        { time: '12:00', content: '周末才响', enabled: true, repeat: 'weekend' },
        { time: '19:30', content: '关掉的', enabled: false, repeat: 'daily' },
      ],
    });
    const lines = page.locator('#todayAlarms .alarm-line');
    await expect(page.locator('#todayAlarmTag')).toHaveText('3 项');
    await expect(lines).toHaveText([/07:30\s*起床/, /09:15\s*现在这条\s*现在/, /21:00\s*睡觉/]);
    await expect(lines.nth(0)).toHaveClass(/passed/);
    await expect(lines.nth(0).getByLabel('已过')).toBeVisible();
    await expect(lines.nth(1)).toHaveClass(/now/);
    await expect(page.locator('.alarm-next')).toHaveText(/🔔 距离下一次提醒：\s*睡觉\s*还有 705 分钟/);
    // No check-in yet, none yesterday either: the streak is 0 and the hint shows.
    await expect(page.locator('#streakCount')).toHaveText('0');
    await expect(page.locator('#streakHint')).toHaveText('（今天还没打卡哦）');
    // The default schedule's 19:30 row matches the disabled alarm by time.
    const reading = page.locator('#todaySchedule .schedule-row', { hasText: '亲子阅读/讲故事' });
    await expect(reading.locator('[data-remind]')).toHaveText('✓');
  });

  test('check-in: tick, counter, week card, streaks, reset, saved across a reload', async ({ page }) => {
    await open(page, WED_0915, {
      orlune_tasks_v1: [
        { id: 'hw', name: '暑假作业', target: '≥5页', emoji: '📝' },
        { id: 'read', name: '阅读', target: '≥30分钟', emoji: '' },
      ],
      orlune_taskcheck_v1: { '2026-08-10': { hw: true, gone: true }, '2026-08-11': { hw: true, read: true } },
    });
    await expect(page.locator('#checkDateTag')).toHaveText('2026-08-12 周三');
    const hw = page.locator('#taskList .task-row').first();
    await expect(hw).toContainText('🔥连续 2 天 · 累计 2 次');
    await expect(page.locator('#weekStat')).toHaveText('本周完成 3/14 项 · 2 天有打卡');
    await expect(page.locator('#weekRate')).toHaveText('21%');
    await expect(page.locator('#streakCount')).toHaveText('2');
    await expect(page.locator('#streakHint')).toHaveText('');
    await expect(page.locator('#weekDays .week-cell .week-cell-value')).toHaveText([
      '50%',
      '100%',
      '未打卡',
      '—',
      '—',
      '—',
      '—',
    ]);

    await hw.locator('input[data-task="hw"]').check();
    await expect(hw).toHaveClass(/done/);
    await expect(page.locator('#todayCount')).toHaveText('1');
    await expect(page.locator('#todayTotal')).toHaveText('2');
    await expect(page.locator('#weekStat')).toHaveText('本周完成 4/14 项 · 3 天有打卡');
    await expect(page.locator('#streakCount')).toHaveText('3');
    await expect(page.locator('#streakHint')).toHaveText('');
    // The row's own streak waits for the next drawing of the list.
    await expect(hw).toContainText('🔥连续 2 天 · 累计 2 次');
    // The tick is written once it is painted.
    await expect.poll(async () => (await stored(page, 'orlune_taskcheck_v1'))['2026-08-12']).toEqual({ hw: true });

    await page.reload();
    await expect(hw).toHaveClass(/done/);
    await expect(hw.locator('input[data-task="hw"]')).toBeChecked();
    await expect(hw).toContainText('🔥连续 3 天 · 累计 3 次');

    // Unticking keeps today as a check-in day at 0%.
    await hw.locator('input[data-task="hw"]').uncheck();
    await expect(hw).not.toHaveClass(/done/);
    // The tick is written once it is painted.
    await expect.poll(async () => (await stored(page, 'orlune_taskcheck_v1'))['2026-08-12']).toEqual({ hw: false });
    const todayCell = page.locator('#weekDays .week-cell.today');
    await expect(todayCell).toHaveClass(/checked/);
    await expect(todayCell.locator('.week-cell-value')).toHaveText('0%');
    await expect(page.locator('#streakCount')).toHaveText('3');

    await page.locator('#resetTodayBtn').click();
    expect((await stored(page, 'orlune_taskcheck_v1'))['2026-08-12']).toBeUndefined();
    await expect(todayCell.locator('.week-cell-value')).toHaveText('未打卡');
    await expect(page.locator('#streakCount')).toHaveText('2');
    await expect(page.locator('#weekStat')).toHaveText('本周完成 3/14 项 · 2 天有打卡');
  });

  test('goals: pin, unpin and achievement, saved across a reload', async ({ page }) => {
    await open(page, WED_0915, {
      orlune_shortterm_v1: [
        { date: '2026-08-25', name: '暑假作业全部完成' },
        { date: '2026-08-15', name: '暑假作业完成50%' },
        { date: '2026-08-01', name: '已过期的目标' },
      ],
      orlune_milestone_v1: { '2026-08-25': true },
    });
    const list = page.locator('#milestoneCheckList .goal-row');
    await expect(page.locator('#shortTermTag')).toHaveText('3 个');
    await expect(list.locator('.goal-name')).toHaveText(['已过期的目标', '暑假作业完成50%', '暑假作业全部完成']);
    await expect(page.locator('#milestoneList')).toHaveText('暂无置顶目标，在「短期目标」中置顶即可');

    await list.filter({ hasText: '暑假作业完成50%' }).getByRole('button', { name: '置顶' }).click();
    await list.filter({ hasText: '已过期的目标' }).getByRole('button', { name: '置顶' }).click();
    await expect(page.locator('#pinGoalTag')).toHaveText('2 个');
    await expect(page.locator('#milestoneList .pin-goal')).toHaveText([
      '距离暑假作业完成50%还有 3 天',
      '距离已过期的目标还有 0 天',
    ]);

    // The legacy entry under the bare date is not this goal's achievement; toggling removes it.
    await list.filter({ hasText: '暑假作业全部完成' }).getByRole('button', { name: '达成', exact: true }).click();
    await list.filter({ hasText: '暑假作业完成50%' }).getByRole('button', { name: '达成', exact: true }).click();
    await expect(list.locator('.goal-name')).toHaveText(['已过期的目标', '暑假作业完成50%', '暑假作业全部完成']);
    await expect(list.nth(1).locator('[data-milestone]')).toHaveText('✅ 已达成');
    expect(await stored(page, 'orlune_milestone_v1')).toEqual({
      '2026-08-25||暑假作业全部完成': { done: true, date: '2026-08-12' },
      '2026-08-15||暑假作业完成50%': { done: true, date: '2026-08-12' },
    });

    await page.reload();
    await expect(page.locator('#milestoneList .pin-goal')).toHaveCount(2);
    await list.filter({ hasText: '暑假作业全部完成' }).getByRole('button', { name: '已达成' }).click();
    await expect(list.locator('.goal-name')).toHaveText(['已过期的目标', '暑假作业全部完成', '暑假作业完成50%']);
    await list.filter({ hasText: '已过期的目标' }).getByRole('button', { name: '撤销' }).click();
    await expect(page.locator('#milestoneList .pin-goal')).toHaveText(['距离暑假作业完成50%还有 3 天']);
    expect((await stored(page, 'orlune_shortterm_v1')).map((g: { pinned?: boolean }) => g.pinned === true)).toEqual([
      false,
      true,
      false,
    ]);
    expect((await stored(page, 'orlune_milestone_v1'))['2026-08-25||暑假作业全部完成']).toEqual({
      done: false,
      date: '2026-08-12',
    });
  });
});

/** Stand-ins for the notification, audio and vibration facilities that record their use. */
async function recordRings(page: Page, permission: string): Promise<void> {
  await page.addInitScript((perm) => {
    const w = window as unknown as Record<string, unknown>;
    const log = {
      notes: [] as Array<{ title: string; body: string }>,
      tones: [] as Array<[number, number]>,
      vibes: [] as unknown[],
      asks: 0,
    };
    w.__rings = log;
    class StandInNotification {
      static permission = perm;
      static requestPermission() {
        log.asks++;
        return Promise.resolve('granted');
      }
      constructor(title: string, options: { body: string }) {
        log.notes.push({ title, body: options.body });
      }
    }
    class StandInAudio {
      state = 'running';
      currentTime = 0;
      destination = {};
      resume() {
        return Promise.resolve();
      }
      createOscillator() {
        const osc = {
          type: '',
          frequency: { value: 0 },
          connect() {},
          start() {},
          stop: (at: number) => log.tones.push([osc.frequency.value, at]),
        };
        return osc;
      }
    }
    w.Notification = StandInNotification;
    w.AudioContext = StandInAudio;
    Object.defineProperty(navigator, 'vibrate', { value: (p: unknown) => (log.vibes.push(p), true) });
  }, permission);
}

const rings = (page: Page) =>
  page.evaluate(() => (window as unknown as { __rings: unknown }).__rings) as Promise<{
    notes: Array<{ title: string; body: string }>;
    tones: Array<[number, number]>;
    vibes: unknown[];
    asks: number;
  }>;

test.describe('reminder timer', () => {
  test('rings once per minute, the first alarm of the minute, and again after midnight', async ({ page }) => {
    await recordRings(page, 'granted');
    // The installed clock runs on with real time while the page loads; pause it at a known moment.
    await open(page, new Date('2026-08-12T07:29:00+08:00'), {
      orlune_alarms_v1: [
        { time: '07:30', content: '起床晨读', enabled: true, repeat: 'daily' },
        { time: '07:30', content: '同一分钟的第二个', enabled: true, repeat: 'daily' },
        { time: '07:31', content: '关掉的', enabled: false, repeat: 'daily' },
        { time: '', content: '没有时间', enabled: true, repeat: 'daily' },
      ],
    });
    await page.clock.pauseAt(new Date('2026-08-12T07:29:57+08:00'));
    await page.clock.runFor(2000);
    expect((await rings(page)).notes).toEqual([]);
    await page.clock.runFor(3000);
    let log = await rings(page);
    expect(log.notes).toEqual([{ title: '⏰ 起床晨读', body: '提醒时间 07:30' }]);
    expect(log.tones).toEqual([[880, 0.6]]);
    expect(log.vibes).toEqual([[400, 200, 400]]);

    await page.clock.runFor(120_000);
    expect((await rings(page)).notes).toHaveLength(1);

    // From 07:32:02 to 07:29:58 of the next day.
    await page.clock.fastForward('23:57:56');
    await page.clock.runFor(3000);
    log = await rings(page);
    expect(log.notes.map((n) => n.title)).toEqual(['⏰ 起床晨读', '⏰ 起床晨读']);
    expect(log.tones).toHaveLength(2);
  });

  test('without permission it still sounds, and asks for permission at the first click only', async ({ page }) => {
    await recordRings(page, 'default');
    await open(page, new Date('2026-08-12T20:59:00+08:00'));
    await page.clock.pauseAt(new Date('2026-08-12T20:59:58+08:00'));
    await page.clock.runFor(3000);
    let log = await rings(page);
    expect([log.notes.length, log.tones.length, log.asks]).toEqual([0, 1, 0]);
    await page.locator('#todayAlarmsCard').click();
    await page.locator('#weekCard').click();
    log = await rings(page);
    expect(log.asks).toBe(1);
  });
});

test.describe('native mobile host', () => {
  test('hands the alarms to the local-notification plugin at start and after a one-tap reminder; no timer rings', async ({
    page,
  }) => {
    await recordRings(page, 'granted');
    // A stand-in of the mobile host's bridge and local-notification plugin that records each call.
    await page.addInitScript(() => {
      const calls: Array<[string, unknown]> = [];
      let pending: Array<{ id: number }> = [];
      const w = window as unknown as Record<string, unknown>;
      w.__nativeCalls = calls;
      const plugin = {
        checkPermissions: async () => (calls.push(['checkPermissions', null]), { display: 'prompt' }),
        requestPermissions: async () => (calls.push(['requestPermissions', null]), { display: 'granted' }),
        getPending: async () => (calls.push(['getPending', null]), { notifications: pending }),
        cancel: async (o: { notifications: Array<{ id: number }> }) => {
          calls.push(['cancel', o]);
          pending = pending.filter((p) => !o.notifications.some((n) => n.id === p.id));
        },
        schedule: async (o: { notifications: Array<{ id: number }> }) => {
          calls.push(['schedule', o]);
          pending = o.notifications.map((n) => ({ id: n.id }));
          return { notifications: pending };
        },
      };
      w.Capacitor = {
        isNativePlatform: () => true,
        getPlatform: () => 'android',
        Plugins: { LocalNotifications: plugin },
      };
    });
    await open(page, new Date('2026-08-12T07:29:00+08:00'), {
      orlune_alarms_v1: [
        { time: '07:30', content: '起床晨读', enabled: true, repeat: 'daily' },
        { time: '午饭后', content: '自由文字的时间', enabled: true, repeat: 'once' },
        { time: '08:00', content: '出门', enabled: true, repeat: 'once' },
      ],
    });
    type Call = [string, { notifications: Array<{ id: number; title: string; body: string; schedule: unknown }> }];
    const calls = () =>
      page.evaluate(() => (window as unknown as { __nativeCalls: unknown }).__nativeCalls) as Promise<Call[]>;
    await expect
      .poll(async () => (await calls()).map(([n]) => n))
      .toEqual(['checkPermissions', 'requestPermissions', 'getPending', 'schedule']);
    const first = (await calls())[3]![1].notifications;
    expect(first).toEqual([
      { id: 1000, title: '⏰ 起床晨读', body: '提醒时间 07:30', schedule: { on: { hour: 7, minute: 30 } } },
      { id: 1001, title: '⏰ 出门', body: '提醒时间 08:00', schedule: { at: '2026-08-12T00:00:00.000Z' } },
    ]);

    await page
      .locator('#todaySchedule .schedule-row', { hasText: '起床、洗漱、早餐' })
      .locator('[data-remind]')
      .click();
    await expect.poll(async () => (await calls()).length).toBe(9);
    const [, , , cancel, again] = (await calls()).slice(4);
    expect(cancel![1]).toEqual({ notifications: [{ id: 1000 }, { id: 1001 }] });
    expect(again![1].notifications.map((n) => [n.id, n.body])).toEqual([[1000, '提醒时间 08:00']]);

    await page.clock.pauseAt(new Date('2026-08-12T07:29:58+08:00'));
    await page.clock.runFor(5000);
    expect((await rings(page)).tones).toEqual([]);
  });
});
