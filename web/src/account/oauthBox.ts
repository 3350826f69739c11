/**
 * The boxes over the page for the providers' web sign-in: WeChat's QR code and Douyin's
 * framed authorization. A click on the dimmed area, "✕", Escape or the Back gesture closes a box.
 */
import { html, render, type TemplateResult } from 'lit-html';
import { showToast } from '../core/toast';
import { openModal, type ModalHandle } from '../core/modal';
import { douyinFrameScale, douyinFullPage, loadScript, OAUTH_SETTINGS, wechatRedirectUrl } from './oauth';
import './oauth.css';

export const OAUTH_MASK_ID = 'oauthMask';
export const WX_QR_AREA_ID = 'wxQrArea';

interface Box {
  mask: HTMLElement;
  close: () => void;
}

let openBox: Box | null = null;

function showBox(heading: string, body: (close: () => void) => TemplateResult, onClose?: () => void): Box {
  openBox?.close();
  const mask = document.createElement('div');
  mask.id = OAUTH_MASK_ID;
  mask.className = 'oauth-mask';
  document.body.appendChild(mask);
  let modal: ModalHandle | null = null;
  const box: Box = {
    mask,
    close: () => {
      if (modal) modal.close();
      else takeDown();
    },
  };
  const takeDown = (): void => {
    if (!mask.isConnected) return;
    mask.remove();
    if (openBox === box) openBox = null;
    onClose?.();
  };
  render(
    html`<div class="oauth-card" role="dialog" aria-modal="true" aria-labelledby="oauthTitle">
      <button type="button" class="oauth-close" aria-label="关闭" @click=${box.close}>✕</button>
      <h3 id="oauthTitle" class="oauth-title">${heading}</h3>
      ${body(box.close)}
    </div>`,
    mask,
  );
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask) box.close();
  });
  // The app's dialog rule: focus kept inside, Escape and Back close it, focus goes back.
  modal = openModal(mask, {
    onClose: takeDown,
    initialFocus: mask.querySelector<HTMLElement>('.oauth-close'),
    holdFocus: true,
  });
  openBox = box;
  return box;
}

interface WxLoginOptions {
  self_redirect: boolean;
  id: string;
  appid: string;
  scope: string;
  redirect_uri: string;
  state: string;
  style: string;
}

/** Opens the WeChat QR box and puts WeChat's login widget in it. */
export async function openWechatQrBox(state: string): Promise<void> {
  let box: Box;
  try {
    box = showBox('微信登录', () => html`<div id=${WX_QR_AREA_ID} class="oauth-qr-area"></div>`);
  } catch {
    showToast('微信登录跳转失败，请重试');
    return;
  }
  try {
    await loadScript(OAUTH_SETTINGS.wxQrScript);
  } catch {
    showToast('微信组件加载失败，请重试');
    return;
  }
  if (!box.mask.isConnected) return;
  try {
    const WxLogin = (globalThis as { WxLogin?: new (o: WxLoginOptions) => unknown }).WxLogin;
    if (typeof WxLogin !== 'function') throw new Error('no widget');
    new WxLogin({
      self_redirect: false,
      id: WX_QR_AREA_ID,
      appid: OAUTH_SETTINGS.wxWebAppId,
      scope: 'snsapi_login',
      redirect_uri: encodeURIComponent(wechatRedirectUrl()),
      state,
      style: 'black',
    });
  } catch {
    showToast('二维码加载失败，请重试');
  }
}

/** Sizes the frame's area and card for the window: the 800 × 620 frame scaled by s. */
function fitFrame(mask: HTMLElement): void {
  const s = douyinFrameScale(window.innerWidth, window.innerHeight);
  const outer = mask.querySelector<HTMLElement>('.oauth-frame-outer');
  const frame = mask.querySelector<HTMLElement>('iframe');
  const card = mask.querySelector<HTMLElement>('.oauth-card');
  if (!outer || !frame || !card) return;
  outer.style.width = Math.round(800 * s) + 'px';
  outer.style.height = Math.round(620 * s) + 'px';
  frame.style.transform = `scale(${s})`;
  card.style.maxWidth = Math.round(800 * s) + 40 + 'px';
}

/**
 * Opens the Douyin box with the authorization page in a frame; answers the function that
 * closes it. `onClose` runs however it closes.
 */
export function openDouyinBox(address: string, onClose: () => void): () => void {
  let onResize: (() => void) | null = null;
  const box = showBox(
    '抖音登录',
    (close) =>
      html`<div class="oauth-frame-outer">
          <iframe class="oauth-frame" title="抖音授权" src=${address} width="800" height="620"></iframe>
        </div>
        <button
          type="button"
          class="oauth-link"
          @click=${() => {
            close();
            douyinFullPage();
          }}
        >
          二维码没显示？改用跳转授权
        </button>`,
    () => {
      if (onResize) window.removeEventListener('resize', onResize);
      onClose();
    },
  );
  onResize = () => fitFrame(box.mask);
  fitFrame(box.mask);
  window.addEventListener('resize', onResize);
  return box.close;
}
