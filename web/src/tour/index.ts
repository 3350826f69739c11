/**
 * The feature tour and the install prompt of the web deployment.
 *
 *   prepareGuidance(); // at start-up: the tour's elements, the install offer held
 *   startTour();       // after the first-run guide, and from "功能引导" in settings
 */
import { keepInstallOffer } from './install';
import { prepareTourElements } from './tour';
import './tour.css';

export { startTour, finishTour, tourStatus } from './tour';
export { offerInstallPrompt } from './install';

/** Start-up: creates the spotlight when the page lacks it and holds the browser's install offer. */
export function prepareGuidance(): void {
  prepareTourElements();
  keepInstallOffer();
}
