/**
 * The mine tab's body, drawn whole from the mine record and the tab's own view state (which
 * boxes are open, the captcha shown, the title being typed, what is busy). Every click target
 * carries an id the tab's click dispatcher matches; typed text stays in the fields across
 * redraws because no field's value is bound except the title's, which is kept in view state.
 */
import { html, nothing, type TemplateResult } from 'lit-html';
import type { MineRecord } from '../core/types';
import { accountView, DEFAULT_TITLE, personalProfile } from './mineRecord';

/** Ids of the two entries whose actions and summaries belong to the notices and feedback feature. */
export const MINE_ENTRY_IDS = {
  notices: 'mineNoticeEntry',
  noticesSummary: 'mineNoticeSummary',
  feedback: 'mineFeedbackEntry',
  feedbackSummary: 'mineFeedbackSummary',
} as const;

export interface MineViewState {
  /** The title field's text as typed; the preview title follows it. */
  titleDraft: string;
  renameOpen: boolean;
  passwordOpen: boolean;
  resetOpen: boolean;
  /** The captcha picture as a data URL, or "" while none is shown. */
  captchaSrc: string;
  /** The last captcha could not be loaded. */
  captchaFailed: boolean;
  /** Names of actions running now; their buttons are disabled. */
  busy: ReadonlySet<string>;
  /** In the mini program only a bound Douyin row is shown. */
  miniProgram: boolean;
}

/** The preview title: the typed title, or "Orlune" for an empty one (spaces count as empty). */
export const previewTitle = (draft: string): string => draft.trim() || DEFAULT_TITLE;

/** The CSS background of the preview card; the logo is a checked data URL, so quoting it is safe. */
const backgroundOf = (logo: string | null): string =>
  logo ? `background-image:url("${logo}");background-size:cover;background-position:center` : '';

function previewCard(mine: MineRecord, v: MineViewState): TemplateResult {
  const { logo } = personalProfile(mine);
  const code = accountView(mine).inviteCode;
  return html`<div id="inviteCard" class="mine-card" style=${backgroundOf(logo)} aria-label="分享卡预览">
    <div class="mine-card-veil">
      <div class="mine-avatar">
        ${logo ? html`<img src=${logo} alt="Logo" width="52" height="52" />` : html`<span aria-hidden="true">🐾</span>`}
      </div>
      <div class="mine-card-title" id="mineCardTitle">${previewTitle(v.titleDraft)}</div>
      <div class="mine-card-code">邀请码 <b>${code ?? '—'}</b></div>
    </div>
  </div>`;
}

function personalSection(mine: MineRecord, v: MineViewState): TemplateResult {
  const busy = (name: string) => v.busy.has(name);
  return html`<section class="mine-section" aria-labelledby="minePersonalTitle">
    <h4 class="mine-heading" id="minePersonalTitle">用户个性化</h4>
    ${previewCard(mine, v)}
    <div class="btn-row">
      <button type="button" class="btn" id="mineLogoPick">选择图片</button>
      <input type="file" id="mineLogoFile" accept="image/*" hidden aria-label="选择 Logo 图片" />
      <button type="button" class="btn" id="mineLogoClear">清除自定义</button>
    </div>
    <label class="mine-field">
      <span>标题</span>
      <input
        id="mineTitle"
        class="mine-input"
        type="text"
        maxlength="30"
        placeholder="留空用默认「Orlune」"
        .value=${v.titleDraft}
      />
    </label>
    <div class="btn-row">
      <button type="button" class="btn btn-primary" id="mineApplyProfile">应用</button>
      <button type="button" class="btn" id="mineShare" ?disabled=${busy('share')}>一键分享</button>
    </div>
  </section>`;
}

const passwordHint = '新密码（6-20位，含字母和数字）';

function signedOut(v: MineViewState): TemplateResult {
  const busy = (name: string) => v.busy.has(name);
  return html`<h4 class="mine-heading" id="mineAcctTitle">账号</h4>
    <div class="mine-form">
      <input
        id="mineUser"
        class="mine-input"
        type="text"
        autocomplete="username"
        placeholder="用户名（3位以上）"
        aria-label="用户名"
      />
      <input
        id="minePwd"
        class="mine-input"
        type="password"
        autocomplete="current-password"
        placeholder="密码（6-20位，含字母和数字）"
        aria-label="密码"
      />
      <div class="btn-row">
        <button type="button" class="btn btn-primary" id="mineBindAcct" ?disabled=${busy('bind')}>注册</button>
        <button type="button" class="btn" id="mineLoginAcct" ?disabled=${busy('login')}>登录</button>
        <button type="button" class="btn" id="mineForgotBtn" aria-expanded=${v.resetOpen ? 'true' : 'false'}>
          找回
        </button>
      </div>
    </div>
    <div id="mineResetBox" class="mine-box" ?hidden=${!v.resetOpen}>
      <button type="button" class="mine-captcha" id="mineCaptcha" title="点击刷新" aria-label="图形码，点击刷新">
        ${
          v.captchaSrc
            ? html`<img id="mineCaptchaImg" src=${v.captchaSrc} alt="图形码" />`
            : html`<span>${v.captchaFailed ? '加载失败，点击重试' : '加载中…'}</span>`
        }
      </button>
      <input
        id="mineCaptchaAnswer"
        class="mine-input"
        type="text"
        autocomplete="off"
        placeholder="请输入图形码（不区分大小写）"
        aria-label="图形码"
      />
      <input
        id="mineResetUser"
        class="mine-input"
        type="text"
        autocomplete="username"
        placeholder="用户名"
        aria-label="用户名"
      />
      <input
        id="mineResetNum"
        class="mine-input"
        type="text"
        inputmode="numeric"
        maxlength="4"
        autocomplete="off"
        placeholder="会员号后4位"
        aria-label="会员号后4位"
      />
      <input
        id="mineResetPwd"
        class="mine-input"
        type="password"
        autocomplete="new-password"
        placeholder=${passwordHint}
        aria-label="新密码"
      />
      <div class="btn-row">
        <button type="button" class="btn btn-primary" id="mineResetBtn" ?disabled=${busy('reset')}>重置密码</button>
      </div>
    </div>`;
}

function signedIn(mine: MineRecord, v: MineViewState): TemplateResult {
  const a = accountView(mine);
  const numId = typeof mine.numId === 'string' ? mine.numId : '';
  const busy = (name: string) => v.busy.has(name);
  return html`<h4 class="mine-heading" id="mineAcctTitle">账号：${a.username}</h4>
    ${numId ? html`<p class="mine-line">会员号 <b>${numId}</b></p>` : nothing}
    <div class="btn-row">
      <button type="button" class="btn" id="mineRenameBtn" aria-expanded=${v.renameOpen ? 'true' : 'false'}>
        改名
      </button>
      <button type="button" class="btn" id="minePwdBtn" aria-expanded=${v.passwordOpen ? 'true' : 'false'}>改密</button>
      <button type="button" class="btn btn-danger mine-apart" id="mineLogoutBtn">退出</button>
    </div>
    <div id="mineRenameBox" class="mine-box" ?hidden=${!v.renameOpen}>
      <input
        id="mineNewName"
        class="mine-input"
        type="text"
        autocomplete="username"
        placeholder="新用户名（3位以上）"
        aria-label="新用户名"
      />
      <div class="btn-row">
        <button type="button" class="btn btn-primary" id="mineRenameOk" ?disabled=${busy('rename')}>确认改名</button>
      </div>
    </div>
    <div id="minePwdBox" class="mine-box" ?hidden=${!v.passwordOpen}>
      <input
        id="mineCurPwd"
        class="mine-input"
        type="password"
        autocomplete="current-password"
        placeholder="当前密码"
        aria-label="当前密码"
      />
      <input
        id="mineNewPwd"
        class="mine-input"
        type="password"
        autocomplete="new-password"
        placeholder=${passwordHint}
        aria-label="新密码"
      />
      <div class="btn-row">
        <button type="button" class="btn btn-primary" id="minePwdOk" ?disabled=${busy('password')}>确认改密</button>
      </div>
    </div>`;
}

function bindRow(service: 'wx' | 'dy', bound: boolean, nick: string, username: string, busy: boolean): TemplateResult {
  const name = service === 'wx' ? '微信' : '抖音';
  const label = bound ? `${name}已绑定 ✓ ${nick || username}`.trimEnd() : `${name}：未绑定`;
  return html`<div class="mine-row" id=${service === 'wx' ? 'mineWxRow' : 'mineDyRow'}>
    <span class="mine-bind-icon mine-bind-${service}" aria-hidden="true">${service === 'wx' ? '微' : '抖'}</span>
    <span class="mine-row-text">${label}</span>
    ${
      bound
        ? html`<button type="button" class="btn btn-danger" data-unbind=${service} ?disabled=${busy}>解绑</button>`
        : html`<button type="button" class="btn" data-bind=${service} ?disabled=${busy}>${name}登录</button>`
    }
  </div>`;
}

function bindingSection(mine: MineRecord, v: MineViewState): TemplateResult {
  const a = accountView(mine);
  return html`<section class="mine-section" aria-label="绑定">
    ${v.miniProgram ? nothing : bindRow('wx', a.wxBound, a.wxNick, a.username, v.busy.has('wx'))}
    ${v.miniProgram && !a.dyBound ? nothing : bindRow('dy', a.dyBound, a.dyNick, a.username, v.busy.has('dy'))}
  </section>`;
}

function entriesSection(): TemplateResult {
  return html`<section class="mine-section mine-entries" aria-label="通知与反馈">
    <div class="mine-entry">
      <button type="button" class="mine-entry-btn" id=${MINE_ENTRY_IDS.notices} data-entry="notices">🔔 通知</button>
      <div class="mine-entry-summary" id=${MINE_ENTRY_IDS.noticesSummary}></div>
    </div>
    <div class="mine-entry">
      <button type="button" class="mine-entry-btn" id=${MINE_ENTRY_IDS.feedback} data-entry="feedback">
        💬 我的反馈
      </button>
      <div class="mine-entry-summary" id=${MINE_ENTRY_IDS.feedbackSummary}></div>
    </div>
  </section>`;
}

function cloudSection(signedInNow: boolean, v: MineViewState): TemplateResult {
  return html`<section class="mine-section" aria-labelledby="mineCloudTitle">
    <h4 class="mine-heading" id="mineCloudTitle">云端</h4>
    ${signedInNow ? nothing : html`<p class="mine-line">注册或登录账号后，可把全部记录备份到云端，并在其他设备上拉取。</p>`}
    <div class="mine-row">
      <span class="mine-row-text">云端备份</span>
      <button type="button" class="btn" id="mineSyncCloud" ?disabled=${v.busy.has('push')}>同步到云端</button>
    </div>
    <div class="mine-row">
      <span class="mine-row-text">一键跨设备</span>
      <button type="button" class="btn" id="minePullCloud" ?disabled=${v.busy.has('pull')}>从云端拉取</button>
    </div>
  </section>`;
}

/** The whole body of the mine tab. */
export function mineTemplate(mine: MineRecord, v: MineViewState): TemplateResult {
  const a = accountView(mine);
  return html`${personalSection(mine, v)}
    <section class="mine-section" aria-labelledby="mineAcctTitle">
      ${a.username ? signedIn(mine, v) : signedOut(v)}
    </section>
    ${bindingSection(mine, v)} ${entriesSection()} ${cloudSection(a.username !== '', v)}`;
}
