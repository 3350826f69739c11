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
 * - "renderSettings": the settings editors redraw from the working copy.
 * - "textConfig": the service's text configuration arrived (read it with `textConfig()` of
 *   texts/config); features holding members of it take them anew.
 * - "mineChanged": the mine record (the account, the personal title and logo) was changed and
 *   saved in this window, for instance by a WeChat or Douyin sign-in finishing in the background;
 *   the mine tab redraws.
 * - "partsReloaded": another window of the app saved parts of AppState and this window took
 *   them up (`reloadedParts()` of core/sync says which); the tabs showing them redraw.
 */
export type HookName =
  | 'renderToday'
  | 'rescheduleReminders'
  | 'dataReplaced'
  | 'headerRefresh'
  | 'renderSettings'
  | 'textConfig'
  | 'partsReloaded'
  | 'mineChanged';

/**
 * A set of named moments: subscribers run in the order they subscribed, and one failing does
 * not stop the others (its error goes to the page's error log).
 */
export function createMoments<Name extends string>(): {
  on: (name: Name, fn: () => void) => void;
  run: (name: Name) => void;
} {
  const subscribers = new Map<Name, Array<() => void>>();
  return {
    on(name, fn) {
      const list = subscribers.get(name) ?? [];
      list.push(fn);
      subscribers.set(name, list);
    },
    run(name) {
      for (const fn of subscribers.get(name) ?? []) {
        try {
          fn();
        } catch (err) {
          reportError(err);
        }
      }
    },
  };
}

const hooks = createMoments<HookName>();

export const subscribe = hooks.on;
export const announce = hooks.run;

/** Writes an error the way the page's global error log does. */
export function reportError(err: unknown): void {
  const e = err as { stack?: string; message?: string } | null;
  console.error('GLOBAL_ERR_STACK: ' + (e?.stack || e?.message || String(err)));
}

export const renderToday = (): void => announce('renderToday');
export const rescheduleReminders = (): void => announce('rescheduleReminders');
