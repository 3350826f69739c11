import { afterEach, describe, expect, it } from 'vitest';
import {
  hostKind,
  type LocalNotificationsPlugin,
  type MobileBridge,
  type NativeNotification,
} from '../../src/bridge/host';
import { AppState } from '../../src/core/state';
import type { Alarm } from '../../src/core/types';
import {
  createReminderClock,
  nativeNotifications,
  rescheduleNative,
  rescheduleRemindersNow,
} from '../../src/today/reminders';

const alarm = (time: string, repeat = 'daily', content = time, enabled = true): Alarm => ({
  time,
  content,
  enabled,
  repeat,
});

/** 2026-08-09 is a Sunday. */
const SUNDAY_7AM = new Date(2026, 7, 9, 7, 0).getTime();

describe('native schedule list', () => {
  it('hands over only the alarms active today, ids from 1000, weekdays numbered from Sunday = 1', () => {
    const list = nativeNotifications(
      [alarm('07:00', 'daily', '起床'), alarm('08:00', 'weekday'), alarm('09:00', 'weekend', '游泳')],
      SUNDAY_7AM,
    );
    expect(list).toEqual([
      { id: 1000, title: '⏰ 起床', body: '提醒时间 07:00', schedule: { on: { hour: 7, minute: 0 } } },
      { id: 1001, title: '⏰ 游泳', body: '提醒时间 09:00', schedule: { on: { hour: 9, minute: 0, weekday: [1, 7] } } },
    ]);
    const monday = nativeNotifications(
      [alarm('08:00', 'weekday'), alarm('09:00', 'weekend'), alarm('10:00', 'weekday', 'x', false)],
      new Date(2026, 7, 10, 7, 0).getTime(),
    );
    expect(monday.map((n) => n.schedule)).toEqual([{ on: { hour: 8, minute: 0, weekday: [2, 3, 4, 5, 6] } }]);
  });

  it.each([
    ['later today stays today', new Date(2026, 7, 9, 7, 0), '08:15', new Date(2026, 7, 9, 8, 15)],
    ['already passed goes to tomorrow', new Date(2026, 7, 9, 7, 0), '06:00', new Date(2026, 7, 10, 6, 0)],
    ['the current minute counts as passed', new Date(2026, 7, 9, 7, 0, 0), '07:00', new Date(2026, 7, 10, 7, 0)],
    ['passed on a year end goes to New Year', new Date(2026, 11, 31, 23, 30), '06:00', new Date(2027, 0, 1, 6, 0)],
    [
      'passed on the eve of a daylight-saving change',
      new Date(2026, 2, 7, 22, 0),
      '07:30',
      new Date(2026, 2, 8, 7, 30),
    ],
  ])('a "once" alarm: %s', (_label, now, time, expected) => {
    const [n] = nativeNotifications([alarm(time, 'once')], now.getTime()) as [NativeNotification];
    expect(n.schedule).toEqual({ at: expected.toISOString() });
  });

  it('skips a time that does not read as hours and minutes, keeps every valid alarm armed', () => {
    const list = nativeNotifications(
      [alarm('午饭后', 'once'), alarm('07:30'), alarm('25:00'), alarm('', 'daily', '空'), alarm('21:5', 'once')],
      SUNDAY_7AM,
    );
    expect(list.map((n) => [n.id, n.body, n.schedule])).toEqual([
      [1000, '提醒时间 07:30', { on: { hour: 7, minute: 30 } }],
      [1001, '提醒时间 ', { on: { hour: 0, minute: 0 } }],
      [1002, '提醒时间 21:5', { at: new Date(2026, 7, 9, 21, 5).toISOString() }],
    ]);
  });
});

/** A stand-in for the mobile host's local-notification plugin that records every call. */
function fakePlugin(display: string, failAt?: string) {
  const calls: Array<[string, unknown]> = [];
  const step =
    <T>(name: string, answer: T) =>
    async (arg?: unknown): Promise<T> => {
      calls.push([name, arg]);
      if (name === failAt) throw new Error('plugin failed');
      return answer;
    };
  const plugin: LocalNotificationsPlugin = {
    checkPermissions: step('checkPermissions', { display }),
    requestPermissions: step('requestPermissions', { display: 'granted' }),
    getPending: step('getPending', { notifications: [{ id: 1000 }, { id: 1001 }] }),
    cancel: step('cancel', undefined),
    schedule: step('schedule', { notifications: [] }),
  };
  return { plugin, calls, names: () => calls.map(([n]) => n) };
}

describe('native rescheduling chain', () => {
  it('asks for permission when not granted, cancels what is pending, schedules all in one request', async () => {
    const fake = fakePlugin('prompt');
    await rescheduleNative(fake.plugin, [alarm('07:30'), alarm('bad', 'once'), alarm('08:00', 'once')], SUNDAY_7AM);
    expect(fake.names()).toEqual(['checkPermissions', 'requestPermissions', 'getPending', 'cancel', 'schedule']);
    expect(fake.calls[3]![1]).toEqual({ notifications: [{ id: 1000 }, { id: 1001 }] });
    const scheduled = (fake.calls[4]![1] as { notifications: NativeNotification[] }).notifications;
    expect(scheduled.map((n) => n.id)).toEqual([1000, 1001]);
  });

  it('skips the request when granted and the schedule call when nothing is active', async () => {
    const fake = fakePlugin('granted');
    await rescheduleNative(fake.plugin, [alarm('07:30', 'daily', 'x', false)], SUNDAY_7AM);
    expect(fake.names()).toEqual(['checkPermissions', 'getPending', 'cancel']);
  });

  it.each(['checkPermissions', 'cancel'])('ends quietly when %s fails', async (failAt) => {
    const fake = fakePlugin('granted', failAt);
    await expect(rescheduleNative(fake.plugin, [alarm('07:30')], SUNDAY_7AM)).resolves.toBeUndefined();
    expect(fake.names()).not.toContain('schedule');
  });
});

describe('host detection', () => {
  const g = globalThis as Record<string, unknown>;
  afterEach(() => {
    delete g.Capacitor;
    delete g.__ORLUNE_DESKTOP__;
  });

  it.each<[string, MobileBridge | undefined, string]>([
    ['no host globals', undefined, 'web'],
    ['a mobile bridge that is not native', { isNativePlatform: () => false }, 'web'],
    ['native on iOS', { isNativePlatform: () => true, getPlatform: () => 'ios' }, 'ios'],
    [
      'native, platform query fails',
      {
        isNativePlatform: () => true,
        getPlatform: (): string => {
          throw new Error('x');
        },
      },
      'android',
    ],
  ])('%s', (_label, bridge, kind) => {
    if (bridge) g.Capacitor = bridge;
    expect(hostKind()).toBe(kind);
  });

  it('the desktop bridge wins over everything else', () => {
    g.__ORLUNE_DESKTOP__ = { invoke: () => Promise.resolve('') };
    g.Capacitor = { isNativePlatform: () => true };
    expect(hostKind()).toBe('desktop');
  });

  it('a page element named like the desktop bridge does not make the page a desktop one', () => {
    // Markup such as <div id="__ORLUNE_DESKTOP__"> makes the global exist in a plain browser.
    const el = document.createElement('div');
    el.id = '__ORLUNE_DESKTOP__';
    document.body.append(el);
    try {
      for (const fake of [el, {}, { invoke: 'not a function' }]) {
        g.__ORLUNE_DESKTOP__ = fake;
        expect(hostKind()).toBe('web');
      }
    } finally {
      el.remove();
    }
  });

  it('re-arms through the plugin only inside the native mobile host', async () => {
    AppState.alarms = [alarm('07:30')];
    const fake = fakePlugin('granted');
    g.Capacitor = { isNativePlatform: () => false, Plugins: { LocalNotifications: fake.plugin } };
    await rescheduleRemindersNow();
    expect(fake.calls).toEqual([]);
    g.Capacitor = {
      isNativePlatform: () => true,
      getPlatform: () => 'android',
      Plugins: { LocalNotifications: fake.plugin },
    };
    await rescheduleRemindersNow();
    expect(fake.names()).toContain('schedule');
  });

  it('runs reschedulings started together one after the other, each with the list of its turn', async () => {
    const fake = fakePlugin('granted');
    g.Capacitor = { isNativePlatform: () => true, Plugins: { LocalNotifications: fake.plugin } };
    AppState.alarms = [alarm('07:30'), alarm('08:00')];
    const first = rescheduleRemindersNow();
    AppState.alarms = [alarm('07:30')];
    await Promise.all([first, rescheduleRemindersNow()]);
    const chain = ['checkPermissions', 'getPending', 'cancel', 'schedule'];
    expect(fake.names()).toEqual([...chain, ...chain]);
    const scheduled = fake.calls
      .filter(([n]) => n === 'schedule')
      .map(([, a]) => (a as { notifications: unknown[] }).notifications.length);
    expect(scheduled).toEqual([1, 1]);
  });
});

describe('reminder timer', () => {
  const at = (d: number, h: number, m: number, s = 0) => new Date(2026, 7, d, h, m, s).getTime();

  it('rings the first active alarm of the minute once, and again on the next day', () => {
    const alarms = [
      alarm('08:00', 'daily', 'off', false),
      alarm('08:00', 'daily', 'A'),
      alarm('08:00', 'daily', 'B'),
      alarm(''),
    ];
    const next = createReminderClock();
    const rung = [at(9, 7, 59, 59), at(9, 8, 0, 0), at(9, 8, 0, 1), at(9, 8, 0, 59), at(9, 8, 1), at(10, 8, 0, 30)].map(
      (t) => next(alarms, t)?.content ?? null,
    );
    expect(rung).toEqual([null, 'A', null, null, null, 'A']);
  });

  it('does not ring a weekday alarm on a Sunday', () => {
    expect(createReminderClock()([alarm('08:00', 'weekday')], at(9, 8, 0))).toBeNull();
    expect(createReminderClock()([alarm('08:00', 'weekday')], at(10, 8, 0))).not.toBeNull();
  });
});
