/**
 * The start-up guide's life, apart from its card: whether one is pending (waiting for a
 * returning sign-in, or shown), and what a sign-in elsewhere does to it. The card's code is
 * loaded only when the card is needed.
 *
 * - "waiting": a WeChat or Douyin sign-in is returning to the page; if it succeeds within
 *   8 seconds the guide is finished without showing the card, otherwise the card is shown.
 * - "shown": the card is open until "开始使用" or a sign-in finishes it.
 */
import { reportError } from '../core/hooks';

export const RETURN_WAIT_MS = 8000;

export type GuidePhase = 'none' | 'waiting' | 'shown';

let phase: GuidePhase = 'none';
let waitTimer: ReturnType<typeof setTimeout> | null = null;

type CardModule = typeof import('./guide');
let card: Promise<CardModule> | null = null;
const loadCard = (): Promise<CardModule> => (card ??= import('./guide'));

export function guidePhase(): GuidePhase {
  return phase;
}

function stopWaiting(): void {
  if (waitTimer !== null) clearTimeout(waitTimer);
  waitTimer = null;
}

/** Starts the guide: shows the card, or waits for a returning sign-in first. */
export function beginGuide(waitForReturn: boolean): void {
  if (phase !== 'none') return;
  if (waitForReturn) {
    phase = 'waiting';
    waitTimer = setTimeout(showPendingGuide, RETURN_WAIT_MS);
  } else {
    phase = 'waiting';
    showPendingGuide();
  }
}

/** A pending guide that waits is shown now (a sign-in failed or took too long). */
export function showPendingGuide(): void {
  if (phase !== 'waiting') return;
  stopWaiting();
  phase = 'shown';
  void loadCard()
    .then((m) => m.openGuideCard())
    .catch(reportError);
}

/** A sign-in succeeded: a pending guide is finished without asking anything more. */
export function finishPendingGuide(): void {
  if (phase === 'none') return;
  stopWaiting();
  void loadCard()
    .then((m) => m.finishAfterSignIn())
    .catch(reportError);
}

/** The card module says the guide is over (finished) or open. */
export function setGuidePhase(p: GuidePhase): void {
  if (p !== 'waiting') stopWaiting();
  if (p === 'none') held = {};
  phase = p;
}

// ---- sign-in status lines -------------------------------------------------------------------

export type SignInKind = 'wx' | 'dy';
type StatusListener = (kind: SignInKind, text: string) => void;
let statusListener: StatusListener | null = null;
/** The last status of each kind while a guide is pending; the card shows them when it opens. */
let held: Partial<Record<SignInKind, string>> = {};

/** The card listens to the WeChat and Douyin status while it is open (and gets what came before). */
export function onSignInStatus(fn: StatusListener | null): void {
  statusListener = fn;
  if (fn) for (const kind of ['wx', 'dy'] as const) if (held[kind]) fn(kind, held[kind]);
}

/**
 * A WeChat or Douyin sign-in's status line ("已微信登录 ✓ …"); true when a pending guide takes
 * it (the open card shows it, or will when it opens).
 */
export function signInStatus(kind: SignInKind, text: string): boolean {
  if (phase === 'none') return false;
  held[kind] = text;
  statusListener?.(kind, text);
  return true;
}
