/**
 * The first-run guide card (`guideOverlay`): the agreement, sign-in with an account, WeChat or
 * Douyin, and the choice of starting data. Using the program needs no account; "开始使用"
 * finishes the guide with the chosen start on a device that has no data yet, and a sign-in
 * finishes it with empty lists (the user's data comes back from the cloud copy).
 */
import { html, render } from 'lit-html';
import { openOutside } from '../bridge/host';
import { subscribe, reportError } from '../core/hooks';
import { KEY_GUIDE_AGREED, KEY_GUIDE_SEEN } from '../core/keys';
import { resetToBlank, resetToSample } from '../core/sample';
import { AppState, hasNoUserData, isFreshInstall } from '../core/state';
import { readText, saveValue, writeText } from '../core/storage';
import { showToast } from '../core/toast';
import { BUILTIN_TEXTS, currentTexts } from '../texts/texts';
import { registerAccount, signIn, passwordProblem, usernameProblem } from '../account/client';
import { douyinFromGuide, inMiniProgram, siteOrigin, wechatFromGuide } from '../account/oauth';
import { onSignInStatus, setGuidePhase, showPendingGuide, type SignInKind } from './flow';
import { openModal, type ModalHandle } from '../core/modal';
import './guide.css';

export const GUIDE_ID = 'guideOverlay';
export const AGREE_FIRST = '请先阅读并同意《用户协议》和《隐私政策》';

type Choice = 'sample' | 'blank';

interface CardState {
  choice: Choice;
  /** The sign-in controls are hidden after a registration or a WeChat / Douyin sign-in. */
  signInHidden: boolean;
  acctStatus: string;
  wxStatus: string;
  dyStatus: string;
  busy: { register: boolean; login: boolean };
}

let state: CardState = freshState();
let overlay: HTMLElement | null = null;
let cardModal: ModalHandle | null = null;
let textsSubscribed = false;

function freshState(): CardState {
  return {
    choice: 'sample',
    signInHidden: false,
    acctStatus: '',
    wxStatus: '',
    dyStatus: '',
    busy: { register: false, login: false },
  };
}

/** True when the device has no data of its own yet (first start, or every list empty). */
export function deviceHasNoData(): boolean {
  return isFreshInstall() || hasNoUserData();
}

function agreedBefore(): boolean {
  return readText(KEY_GUIDE_AGREED) === '1';
}

/** The agreement check every button of the card makes first. */
function agreed(): boolean {
  const box = overlay?.querySelector<HTMLInputElement>('#guideAgree');
  if (box?.checked) return true;
  showToast(AGREE_FIRST);
  return false;
}

const field = (id: string): string => overlay?.querySelector<HTMLInputElement>('#' + id)?.value ?? '';

function agreementLink(anchor: string): string {
  return siteOrigin() + '/center#doc-' + encodeURIComponent(anchor);
}

function openAgreement(ev: Event, anchor: string): void {
  ev.preventDefault();
  openOutside(agreementLink(anchor));
}

function cardTemplate(): ReturnType<typeof html> {
  const s = state;
  const hide = s.signInHidden;
  const mini = inMiniProgram();
  const choiceCard = (choice: Choice, icon: string) =>
    html`<button
      type="button"
      role="radio"
      class="guide-choice ${s.choice === choice ? 'chosen' : ''}"
      id=${choice === 'sample' ? 'guideDemoSample' : 'guideDemoBlank'}
      aria-checked=${s.choice === choice ? 'true' : 'false'}
      @click=${() => choose(choice)}
    >
      <span class="guide-choice-icon" aria-hidden="true">${icon}</span>
      <span
        class="guide-choice-title"
        data-text=${choice === 'sample' ? 'guide.demoSampleTitle' : 'guide.demoBlankTitle'}
      ></span>
      <span
        class="guide-choice-desc"
        data-text=${choice === 'sample' ? 'guide.demoSampleDesc' : 'guide.demoBlankDesc'}
      ></span>
    </button>`;
  return html`<div class="guide-card">
    <img class="guide-logo" id="guideLogo" alt="" width="192" height="192" />
    <h2 class="guide-title" id="guideTitle" data-text="brand.name"></h2>
    <p class="guide-sub" data-text="guide.welcomeSub"></p>

    <section class="guide-account" aria-label="账号">
      <div class="guide-fields" ?hidden=${hide}>
        <label class="guide-field">
          <span class="guide-field-icon" aria-hidden="true">👤</span>
          <input
            id="guideUser"
            type="text"
            autocomplete="username"
            placeholder="用户名（3位以上）"
            aria-label="用户名（3位以上）"
          />
        </label>
        <label class="guide-field">
          <span class="guide-field-icon" aria-hidden="true">🔒</span>
          <input
            id="guidePwd"
            type="password"
            autocomplete="current-password"
            placeholder="密码（6-20位，含字母和数字）"
            aria-label="密码（6-20位，含字母和数字）"
          />
        </label>
        <div class="guide-acct-btns">
          <button type="button" class="guide-btn" id="guideRegBtn" ?disabled=${s.busy.register} @click=${onRegister}>
            注册
          </button>
          <button type="button" class="guide-btn" id="guideLoginBtn" ?disabled=${s.busy.login} @click=${onLogin}>
            登录
          </button>
        </div>
      </div>
      <p class="guide-status" id="guideAcctStatus" role="status" ?hidden=${!s.acctStatus}>${s.acctStatus}</p>
      <div class="guide-sep" ?hidden=${hide}><span>或</span></div>
      <div class="guide-oauth">
        <button type="button" class="guide-btn guide-wx" id="guideWxBtn" ?hidden=${hide} @click=${onWechat}>
          <span aria-hidden="true">💬</span> 微信登录
        </button>
        <p class="guide-status" id="guideWxStatus" role="status" ?hidden=${!s.wxStatus}>${s.wxStatus}</p>
        <button type="button" class="guide-btn guide-dy" id="guideDyBtn" ?hidden=${hide || mini} @click=${onDouyin}>
          <span aria-hidden="true">🎵</span> 抖音登录
        </button>
        <p class="guide-status" id="guideDyStatus" role="status" ?hidden=${mini || !s.dyStatus}>${s.dyStatus}</p>
      </div>
    </section>

    <div class="guide-choices" role="radiogroup" aria-label="开局数据">
      ${choiceCard('sample', '📚')}${choiceCard('blank', '📝')}
    </div>

    <div class="guide-agree">
      <label class="guide-agree-box"
        ><input type="checkbox" id="guideAgree" ?checked=${agreedBefore()} /><span>我已阅读并同意</span></label
      >
      <a
        href=${agreementLink('用户协议')}
        target="_blank"
        rel="noopener"
        @click=${(e: Event) => openAgreement(e, '用户协议')}
        >《用户协议》</a
      ><span>和</span
      ><a
        href=${agreementLink('隐私政策')}
        target="_blank"
        rel="noopener"
        @click=${(e: Event) => openAgreement(e, '隐私政策')}
        >《隐私政策》</a
      >
    </div>

    <button type="button" class="guide-start" id="guideStartBtn" @click=${onStart}>开始使用</button>
  </div>`;
}

/** Puts the current text set's guide texts (built-in ones where the set has none) into the card. */
export function applyGuideTexts(): void {
  if (!overlay) return;
  const t = currentTexts();
  const guide = (t.guide ?? {}) as Partial<typeof BUILTIN_TEXTS.guide>;
  const text = (v: unknown): string => (typeof v === 'string' ? v : '');
  const values: Record<string, string> = {
    'brand.name': text(t.brand?.name) || BUILTIN_TEXTS.brand.name,
    'guide.welcomeSub': text(guide.welcomeSub),
    'guide.demoSampleTitle': text(guide.demoSampleTitle) || BUILTIN_TEXTS.guide.demoSampleTitle,
    'guide.demoSampleDesc': text(guide.demoSampleDesc) || BUILTIN_TEXTS.guide.demoSampleDesc,
    'guide.demoBlankTitle': text(guide.demoBlankTitle) || BUILTIN_TEXTS.guide.demoBlankTitle,
    'guide.demoBlankDesc': text(guide.demoBlankDesc) || BUILTIN_TEXTS.guide.demoBlankDesc,
  };
  for (const el of Array.from(overlay.querySelectorAll<HTMLElement>('[data-text]'))) {
    const v = values[el.dataset.text ?? ''];
    if (v !== undefined) el.textContent = v;
  }
  const logo = overlay.querySelector<HTMLImageElement>('#guideLogo');
  if (logo) logo.src = text(t.brand?.logo) || BUILTIN_TEXTS.brand.logo;
}

function draw(): void {
  if (!overlay) return;
  render(cardTemplate(), overlay);
  applyGuideTexts();
}

function choose(choice: Choice): void {
  state.choice = choice;
  draw();
}

/** Opens the card over everything (once; again after it was closed). */
export function openGuideCard(): void {
  if (overlay?.isConnected) return;
  state = freshState();
  overlay = document.createElement('div');
  overlay.id = GUIDE_ID;
  overlay.className = 'guide-overlay';
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  overlay.setAttribute('aria-labelledby', 'guideTitle');
  document.body.appendChild(overlay);
  draw();
  overlay.classList.add('show');
  setGuidePhase('shown');
  onSignInStatus(showSignedIn);
  if (!textsSubscribed) {
    textsSubscribed = true;
    subscribe('textConfig', applyGuideTexts);
  }
  // The app's dialog rule, but the guide needs a decision: Escape does not close it, and it
  // takes no history entry (Back is the page's, as before any dialog).
  cardModal = openModal(overlay, {
    onClose: () => undefined,
    dismissible: false,
    history: false,
    holdFocus: true,
    initialFocus: overlay.querySelector<HTMLElement>('#guideUser'),
  });
}

function closeCard(): void {
  onSignInStatus(null);
  cardModal?.close();
  cardModal = null;
  overlay?.remove();
  overlay = null;
}

/** True while the card is shown. */
export function guideCardShown(): boolean {
  return !!overlay?.classList.contains('show');
}

/** A WeChat or Douyin sign-in reports its status to the open card. */
function showSignedIn(kind: SignInKind, text: string): void {
  state.signInHidden = true;
  state.acctStatus = '';
  if (kind === 'wx') state.wxStatus = text;
  else state.dyStatus = text;
  draw();
}

async function onRegister(): Promise<void> {
  if (!agreed()) return;
  const name = field('guideUser').trim();
  const pwd = field('guidePwd');
  const problem = usernameProblem(name) ?? passwordProblem(pwd);
  if (problem) {
    showToast(problem);
    return;
  }
  state.busy.register = true;
  draw();
  const r = await registerAccount(name, pwd);
  state.busy.register = false;
  if (r.ok) {
    state.signInHidden = true;
    state.wxStatus = '';
    state.acctStatus = '注册成功：' + name + ' ✓';
    showToast('注册成功：' + name + '，选好开局数据点「开始使用」');
  } else {
    showToast(r.message ?? '注册失败，用户名可能已被占用');
  }
  draw();
  if (r.ok) overlay?.querySelector<HTMLElement>('#guideStartBtn')?.focus();
}

async function onLogin(): Promise<void> {
  if (!agreed()) return;
  state.busy.login = true;
  draw();
  const r = await signIn(field('guideUser'), field('guidePwd'));
  state.busy.login = false;
  draw();
  if (!r.ok) {
    showToast(r.message ?? '登录失败，请检查用户名和密码');
    return;
  }
  finishAfterSignIn();
}

function onWechat(): void {
  if (!agreed()) return;
  void wechatFromGuide().catch(reportError);
}

function onDouyin(): void {
  if (!agreed()) return;
  void douyinFromGuide().catch(reportError);
}

/**
 * Finishing after a sign-in: a device without data of its own starts blank (the records come
 * back from the cloud copy), the guide closes for good, and the user is welcomed back. The
 * feature tour is not started. An error leaves the card open.
 */
export function finishAfterSignIn(): void {
  try {
    if (deviceHasNoData()) resetToBlank();
    closeCard();
    saveValue(KEY_GUIDE_SEEN, true);
    setGuidePhase('none');
    const name = typeof AppState.mine.username === 'string' ? AppState.mine.username : '';
    showToast((name ? name + '，' : '') + '欢迎回来！云端数据可在「我的」页一键拉取恢复');
  } catch (e) {
    reportError(e);
    showPendingGuide();
  }
}

/** Starts the feature tour (its code is loaded then). */
async function startFeatureTour(): Promise<void> {
  const { startTour } = await import('../tour/index');
  await startTour();
}

/** "开始使用": the chosen start on a device without data (existing data is never replaced), then the tour. */
function onStart(): void {
  if (!guideCardShown() || !agreed()) return;
  try {
    writeText(KEY_GUIDE_AGREED, '1');
  } catch {
    /* the agreement is asked again next time */
  }
  try {
    if (deviceHasNoData()) {
      if (state.choice === 'sample') resetToSample();
      else resetToBlank();
    }
    closeCard();
    saveValue(KEY_GUIDE_SEEN, true);
    setGuidePhase('none');
  } catch (e) {
    reportError(e);
    return;
  }
  void startFeatureTour().catch(reportError);
}
