import { reportError } from './hooks';

/** Every uncaught error of the page goes to the console as "GLOBAL_ERR_STACK: " + stack. */
export function installGlobalErrorLog(): void {
  window.addEventListener('error', (ev) => reportError(ev.error ?? ev.message));
  window.addEventListener('unhandledrejection', (ev) => reportError(ev.reason));
}
