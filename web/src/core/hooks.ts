/**
 * Moments at which features that live outside the core must act. The core and the bulk
 * operations announce them; each feature subscribes once at start-up. A moment nobody has
 * subscribed to yet simply passes.
 *
 * - "renderToday": the Today tab must be redrawn from AppState.
 * - "rescheduleReminders": the alarm list changed as a whole; reminders are re-armed.
 * - "dataReplaced": AppState was replaced in bulk (import, a reset, a cloud pull); the
 *   companion run stops, the time machine derives its events anew, settings redraw.
 * - "headerRefresh": the header's profile line, badges, theme buttons and date badge redraw.
 */
export type HookName = 'renderToday' | 'rescheduleReminders' | 'dataReplaced' | 'headerRefresh' | 'renderSettings';

const subscribers = new Map<HookName, Array<() => void>>();

export function subscribe(name: HookName, fn: () => void): void {
  const list = subscribers.get(name) ?? [];
  list.push(fn);
  subscribers.set(name, list);
}

/** Runs every subscriber in the order they subscribed; one failing does not stop the others. */
export function announce(name: HookName): void {
  for (const fn of subscribers.get(name) ?? []) {
    try {
      fn();
    } catch (err) {
      reportError(err);
    }
  }
}

/** Writes an error the way the page's global error log does. */
export function reportError(err: unknown): void {
  const e = err as { stack?: string; message?: string } | null;
  console.error('GLOBAL_ERR_STACK: ' + (e?.stack || e?.message || String(err)));
}

export const renderToday = (): void => announce('renderToday');
export const rescheduleReminders = (): void => announce('rescheduleReminders');
