/**
 * The feature tour and the install prompt of the web deployment.
 *
 *   prepareGuidance(); // at start-up: the install offer held
 *   startTour();       // after the first-run guide, and from "功能引导" in settings
 *
 * The tour's code and look are loaded when it first starts, not at start-up.
 */
import { reportError } from '../core/hooks';
import { showToast } from '../core/toast';
import { keepInstallOffer } from './install';

export { offerInstallPrompt } from './install';

/** Start-up: holds the browser's install offer (it is sent once, early). */
export function prepareGuidance(): void {
  keepInstallOffer();
}

/**
 * Starts the feature tour at its first step, loading its code on first use. When the code
 * cannot be had (offline after a new deployment) the parent is told so.
 */
export async function startTour(): Promise<void> {
  let tour: typeof import('./tour');
  try {
    tour = await import('./tour');
  } catch (err) {
    reportError(err);
    showToast('功能引导加载失败，请检查网络后重试');
    return;
  }
  tour.prepareTourElements();
  tour.startTour();
}
