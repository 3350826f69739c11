/**
 * The feature tour and the install prompt of the web deployment.
 *
 *   prepareGuidance(); // at start-up: the install offer held
 *   startTour();       // after the first-run guide, and from "功能引导" in settings
 *
 * The tour's code and look are loaded when it first starts, not at start-up.
 */
import { keepInstallOffer } from './install';

export { offerInstallPrompt } from './install';

/** Start-up: holds the browser's install offer (it is sent once, early). */
export function prepareGuidance(): void {
  keepInstallOffer();
}

/** Starts the feature tour at its first step, loading its code on first use. */
export async function startTour(): Promise<void> {
  const tour = await import('./tour');
  tour.prepareTourElements();
  tour.startTour();
}
