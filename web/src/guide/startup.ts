/**
 * At page start: a WeChat or Douyin sign-in returning through the address is taken (once),
 * and the first-run guide is begun unless it was finished before. While a returning sign-in
 * is under way the guide waits for it (see flow.ts).
 */
import { takeSignInReturn } from '../account/oauth';
import { reportError } from '../core/hooks';
import { KEY_GUIDE_SEEN } from '../core/keys';
import { loadValue } from '../core/storage';
import { beginGuide, showPendingGuide } from './flow';

export function startFirstRunGuide(): void {
  let returning: Promise<boolean> | null = null;
  try {
    returning = takeSignInReturn();
  } catch (e) {
    reportError(e);
  }
  if (loadValue<unknown>(KEY_GUIDE_SEEN, false) !== true) beginGuide(returning !== null);
  returning?.then(
    (ok) => {
      if (!ok) showPendingGuide();
    },
    (e: unknown) => {
      reportError(e);
      showPendingGuide();
    },
  );
}
