/**
 * The install prompt of the web deployment ("添加到主屏幕"). Browsers that can install the app
 * announce it with an install offer (`beforeinstallprompt`); the offer is held from start-up
 * so that "立即安装" can open the browser's own install dialog later. Inside a native host the
 * app is already installed and nothing here runs.
 */
import { hostKind } from '../bridge/host';
import { openModal, type ModalHandle } from '../core/modal';

/** The browser's install offer as far as the app uses it. */
export interface InstallOffer extends Event {
  prompt: () => Promise<unknown>;
}

export const INSTALL_OVERLAY_ID = 'installPromptOverlay';

let held: InstallOffer | null = null;
let listening = false;

/** True inside the desktop host or the native mobile host. */
export function runsInNativeHost(): boolean {
  const kind = hostKind();
  return kind === 'desktop' || kind === 'ios' || kind === 'android';
}

/** The install offer held now, if any. */
export function heldInstallOffer(): InstallOffer | null {
  return held;
}

/**
 * Start-up: outside a native host the browser's install offer is taken instead of the
 * browser's own banner and held. A later offer replaces the held one; once the app has been
 * installed there is nothing left to offer.
 */
export function keepInstallOffer(): void {
  if (listening || runsInNativeHost()) return;
  listening = true;
  window.addEventListener('beforeinstallprompt', (ev) => {
    ev.preventDefault();
    const offer = ev as InstallOffer;
    if (typeof offer.prompt === 'function') held = offer;
  });
  window.addEventListener('appinstalled', () => {
    held = null;
    hideInstallPrompt();
  });
}

const MANUAL_HINT =
  '手机浏览器（安卓 Chrome / 桌面 Chrome）可直接点「立即安装」；iPhone 请点右上角「分享」→「添加到主屏幕」。';

function overlay(): HTMLElement {
  const existing = document.getElementById(INSTALL_OVERLAY_ID);
  if (existing) return existing;
  const el = document.createElement('div');
  el.id = INSTALL_OVERLAY_ID;
  el.className = 'install-overlay';
  el.hidden = true;
  el.innerHTML = `
    <div class="install-box" role="dialog" aria-modal="true" aria-labelledby="installTitle" aria-describedby="installText">
      <div class="install-icon" aria-hidden="true">📲</div>
      <h2 class="install-title" id="installTitle">添加到主屏幕</h2>
      <p class="install-text" id="installText">把「Orlune」装到手机桌面，随时打开、像原生 App 一样好用。</p>
      <p class="install-manual" id="installManual"></p>
      <div class="install-actions">
        <button type="button" class="install-btn" id="installLaterBtn">以后再说</button>
        <button type="button" class="install-btn install-btn-primary" id="installNowBtn">立即安装</button>
      </div>
    </div>`;
  el.querySelector('#installManual')!.textContent = MANUAL_HINT;
  el.querySelector('#installLaterBtn')!.addEventListener('click', () => hideInstallPrompt());
  el.querySelector('#installNowBtn')!.addEventListener('click', () => installNow());
  el.addEventListener('click', (ev) => {
    if (ev.target === el) hideInstallPrompt();
  });
  document.body.appendChild(el);
  return el;
}

let dialog: ModalHandle | null = null;

/**
 * Shows the install prompt, except inside a native host. With a held offer the overlay
 * carries `has-native` ("立即安装" shown, the manual hint hidden); without one only the hint
 * and "以后再说" are shown. `focusAfter` receives the focus when the prompt closes.
 */
export function offerInstallPrompt(focusAfter: HTMLElement | null = null): boolean {
  if (runsInNativeHost()) return false;
  const el = overlay();
  const native = held !== null;
  el.classList.toggle('has-native', native);
  el.querySelector<HTMLElement>('#installNowBtn')!.hidden = !native;
  el.querySelector<HTMLElement>('#installManual')!.hidden = native;
  const initialFocus = el.querySelector<HTMLElement>(native ? '#installNowBtn' : '#installLaterBtn');
  if (dialog?.isOpen) {
    initialFocus?.focus();
    return true;
  }
  el.hidden = false;
  // Escape, Back and Tab follow the rules of every dialog of the app.
  dialog = openModal(el.querySelector<HTMLElement>('.install-box')!, {
    onClose: () => {
      el.hidden = true;
    },
    opener: focusAfter ?? (document.activeElement instanceof HTMLElement ? document.activeElement : null),
    initialFocus,
  });
  return true;
}

/** Hides the install prompt and gives the focus back. */
export function hideInstallPrompt(): void {
  if (dialog?.isOpen) dialog.close();
  const el = document.getElementById(INSTALL_OVERLAY_ID);
  if (el) el.hidden = true;
}

/**
 * "立即安装": the browser's install dialog for the held offer; the answer is not awaited. An
 * offer can open the dialog only once, so it is let go afterwards: the browser makes a new
 * offer if the app can still be installed, and until then the prompt shows the manual hint.
 */
function installNow(): void {
  const offer = held;
  held = null;
  if (offer) {
    // The browser's answer (installed or not) needs no reaction here: "appinstalled" follows
    // an installation, and a refusal simply leaves things as they are.
    try {
      void Promise.resolve(offer.prompt()).catch(() => undefined);
    } catch {
      /* an offer the browser no longer honours */
    }
  }
  hideInstallPrompt();
}
