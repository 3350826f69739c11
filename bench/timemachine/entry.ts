// What the benchmark page calls directly: the app's state loading and the time machine tab,
// bundled from the app's own modules (the built app's own script is not run on that page).
export { loadAppState } from '../../web/src/core/state';
export {
  installTab,
  refreshEvents,
  renderCalendar,
  renderTimeline,
  showTimeMachine,
} from '../../web/src/timemachine/tab';
