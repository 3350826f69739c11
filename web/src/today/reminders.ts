/**
 * Making alarms ring. Inside the native mobile host the alarms are handed to the system's local
 * notifications ahead of time; everywhere else a one-second timer rings them while the page is
 * open, with a notification, a short tone and vibration.
 */
import { timeText, todayKey } from '../core/dates';
import { rescheduleReminders } from '../core/hooks';
import { AppState } from '../core/state';
import type { Alarm } from '../core/types';
import {
  isNativeMobile,
  localNotifications,
  requestPermissionOnFirstClick,
  showNotification,
  type LocalNotificationsPlugin,
  type NativeNotification,
} from '../bridge/host';
import { alarmsActiveToday, parseTimeOfDay } from './alarms';

export const notificationTitle = (alarm: Alarm): string => '⏰ ' + String(alarm.content ?? '');
export const notificationBody = (alarm: Alarm): string => '提醒时间 ' + String(alarm.time ?? '');

// ---- native reminders (mobile host) -------------------------------------------------

const WEEKDAYS_OF: Record<string, number[]> = { weekday: [2, 3, 4, 5, 6], weekend: [1, 7] };

/**
 * The notifications that arm today's alarms natively, ids from 1000 in list order. Repeating
 * alarms repeat at their time (weekday numbers 1 = Sunday … 7 = Saturday); a "once" alarm fires
 * at the next occurrence of its time, given in UTC. An empty time counts as 00:00. An alarm
 * whose time does not read as hours and minutes is left out, so it cannot spoil the others.
 */
export function nativeNotifications(alarms: readonly Alarm[], now: number = Date.now()): NativeNotification[] {
  const today = new Date(now);
  const list: NativeNotification[] = [];
  for (const alarm of alarmsActiveToday(alarms, now)) {
    const time = String(alarm.time ?? '').trim() === '' ? { hour: 0, minute: 0 } : parseTimeOfDay(alarm.time);
    if (!time) continue;
    let schedule: NativeNotification['schedule'];
    if (alarm.repeat === 'once') {
      let at = new Date(today.getFullYear(), today.getMonth(), today.getDate(), time.hour, time.minute, 0, 0);
      if (at.getTime() <= now) {
        at = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1, time.hour, time.minute, 0, 0);
      }
      schedule = { at: at.toISOString() };
    } else {
      const weekday = WEEKDAYS_OF[alarm.repeat];
      schedule = {
        on: weekday
          ? { hour: time.hour, minute: time.minute, weekday: [...weekday] }
          : { hour: time.hour, minute: time.minute },
      };
    }
    list.push({ id: 1000 + list.length, title: notificationTitle(alarm), body: notificationBody(alarm), schedule });
  }
  return list;
}

/**
 * Re-arms the native reminders: permission (asked for when not granted; the answer does not
 * stop the chain), every pending notification cancelled, then today's list scheduled in one
 * request. Any failure ends the chain quietly.
 */
export async function rescheduleNative(
  plugin: LocalNotificationsPlugin,
  alarms: readonly Alarm[],
  now: number = Date.now(),
): Promise<void> {
  try {
    const status = await plugin.checkPermissions();
    if (status?.display !== 'granted') await plugin.requestPermissions();
    const pending = await plugin.getPending();
    const ids = (pending?.notifications ?? []).map((n) => ({ id: n.id }));
    if (ids.length > 0) await plugin.cancel({ notifications: ids });
    const list = nativeNotifications(alarms, now);
    if (list.length > 0) await plugin.schedule({ notifications: list });
  } catch {
    /* the host's notification service failed; the previous reminders stay as far as they got */
  }
}

let queue: Promise<void> = Promise.resolve();

/**
 * The "rescheduleReminders" moment: does nothing outside the native mobile host. Each
 * rescheduling waits for the one before it, so that two started close together (two quick
 * one-tap reminders) cannot interleave their cancel and schedule steps and leave notifications
 * of a removed alarm armed; each reads the alarm list as it is when its turn comes.
 */
export function rescheduleRemindersNow(): Promise<void> {
  const plugin = localNotifications();
  if (!plugin) return Promise.resolve();
  queue = queue.then(() => rescheduleNative(plugin, AppState.alarms));
  return queue;
}

// ---- the reminder timer (every other host) ------------------------------------------

/**
 * One tick of the reminder timer, as a pure step over its memory: the date seen last and the
 * times already rung that day. Returns the alarm to ring, or null. On a new day the rung times
 * are forgotten; of several active alarms at the same minute only the first in the list rings.
 */
export function createReminderClock(): (alarms: readonly Alarm[], now: number) => Alarm | null {
  let day = '';
  const rung = new Set<string>();
  return (alarms, now) => {
    const today = todayKey(now);
    if (today !== day) {
      rung.clear();
      day = today;
    }
    const minute = timeText(now);
    if (rung.has(minute)) return null;
    const alarm = alarmsActiveToday(alarms, now).find((a) => a.time === minute);
    if (!alarm) return null;
    rung.add(minute);
    return alarm;
  };
}

type AudioContextCtor = new () => AudioContext;
let audio: AudioContext | null = null;

/** An 880 Hz sine for 0.6 s through one audio context shared by all rings. */
function playTone(): void {
  const w = globalThis as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) return;
  audio ??= new Ctor();
  if (audio.state === 'suspended') audio.resume().catch(() => undefined);
  const osc = audio.createOscillator();
  osc.type = 'sine';
  osc.frequency.value = 880;
  osc.connect(audio.destination);
  osc.start();
  osc.stop(audio.currentTime + 0.6);
}

/** Rings an alarm: notification (when permitted), tone, vibration; each step on its own. */
export function ringAlarm(alarm: Alarm): void {
  showNotification(notificationTitle(alarm), notificationBody(alarm));
  try {
    playTone();
  } catch {
    /* no audio output */
  }
  try {
    globalThis.navigator?.vibrate?.([400, 200, 400]);
  } catch {
    /* no vibration */
  }
}

let started = false;

/**
 * Starts the reminders once: on the native mobile host by handing the alarms over, on every
 * other host with the one-second timer and the first-click permission request.
 */
export function startReminders(): void {
  if (started) return;
  started = true;
  if (isNativeMobile()) {
    rescheduleReminders();
    return;
  }
  const next = createReminderClock();
  setInterval(() => {
    const alarm = next(AppState.alarms, Date.now());
    if (alarm) ringAlarm(alarm);
  }, 1000);
  requestPermissionOnFirstClick();
}
