/**
 * The notices list and detail, the feedback dialog, and the two summaries under the mine tab's
 * entries "🔔 通知" and "💬 我的反馈". Every view asks the service afresh; service markup goes
 * through the sanitiser, every other service text goes in as text.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { unsafeHTML } from 'lit-html/directives/unsafe-html.js';
import { openOutside } from '../bridge/host';
import { showToast } from '../core/toast';
import { MINE_ENTRY_IDS } from '../account/mineView';
import { siteOrigin } from '../account/oauth';
import {
  clearNotices,
  FEEDBACK_TYPES,
  feedbackLabel,
  fetchLastFeedback,
  fetchNotices,
  sendFeedback,
  type Feedback,
  type FeedbackDraft,
  type FeedbackType,
  type Notice,
} from './api';
import { isShown, showBody, showView } from './frame';
import './notices.css';

const ENTRY_IDS = MINE_ENTRY_IDS;

export const CLEAR_QUESTION = '清空后这些通知仅对你隐藏（全站公告仍保留），确定继续？';
/** How long after a sent feedback the dialog is drawn anew with it as the last one. */
export const REOPEN_AFTER_SEND_MS = 600;

type Sanitise = (markup: string) => string;

/**
 * The sanitiser of service markup, loaded with the first notices shown (not with the mine tab);
 * null when it cannot be had, and the notices' plain bodies are shown instead.
 */
const loadSanitiser = (): Promise<Sanitise | null> =>
  import('../core/serviceMarkup').then(
    (m) => m.sanitizeServiceMarkup,
    () => null,
  );

/**
 * A notice's body as safe markup: the sanitised `bodyHtml` when anything visible is left of
 * it, else null (the plain `body` is shown as text), as it is without a sanitiser.
 */
export function noticeBodyMarkup(n: Pick<Notice, 'bodyHtml'>, sanitise: Sanitise | null): string | null {
  if (!n.bodyHtml || !sanitise) return null;
  const clean = sanitise(n.bodyHtml);
  const probe = document.createElement('template');
  probe.innerHTML = clean;
  const visible = (probe.content.textContent ?? '').trim() !== '' || probe.content.querySelector('img') !== null;
  return visible ? clean : null;
}

function noticeBody(n: Notice, sanitise: Sanitise | null): TemplateResult {
  const markup = noticeBodyMarkup(n, sanitise);
  return markup !== null
    ? html`<div class="ym-notice-body">${unsafeHTML(markup)}</div>`
    : html`<div class="ym-notice-body ym-plain">${n.body}</div>`;
}

const loading = html`<p class="ym-state" role="status">加载中…</p>`;

// ---- notices --------------------------------------------------------------------------------

/** A click inside a notice's body on one of its links follows the link, nothing else. */
const onLink = (ev: Event): boolean => ev.target instanceof Element && ev.target.closest('a') !== null;

function noticeItem(n: Notice, sanitise: Sanitise | null): TemplateResult {
  return html`<li
    class="ym-notice"
    @click=${(ev: Event) => {
      if (!onLink(ev)) openNoticeDetail(n.id);
    }}
  >
    <button type="button" class="ym-notice-title" data-notice=${n.id}>${n.title || '（无标题）'}</button>
    <div class="ym-date">${n.date}</div>
    ${noticeBody(n, sanitise)}
  </li>`;
}

const clearButton = html`<div class="ym-actions ym-danger-row">
  <button type="button" class="btn btn-danger" id="ymClearNotices" @click=${() => void clearAll()}>🗑 清空通知</button>
</div>`;

/** "🔔 通知": the list of notices, newest first. */
export function openNoticeList(): void {
  const seq = showView('🔔 通知', loading, ENTRY_IDS.notices);
  void Promise.all([fetchNotices(), loadSanitiser()]).then(([r, sanitise]) => {
    if (!r.ok) {
      showBody(
        seq,
        html`<p class="ym-state ym-error" role="alert">通知加载失败</p>
          ${clearButton}`,
      );
      return;
    }
    showBody(
      seq,
      html`${
        r.value.length === 0
          ? html`<div class="ym-empty">
              <p class="ym-state">暂无通知</p>
              <p class="ym-hint">新的公告和对你的回复会显示在这里。</p>
            </div>`
          : html`<ul class="ym-list">
              ${r.value.map((n) => noticeItem(n, sanitise))}
            </ul>`
      }
      ${clearButton}`,
    );
  });
}

async function clearAll(): Promise<void> {
  if (!confirm(CLEAR_QUESTION)) return;
  const button = document.getElementById('ymClearNotices') as HTMLButtonElement | null;
  if (button) button.disabled = true;
  const r = await clearNotices();
  if (button) button.disabled = false;
  if (!r.ok) {
    showToast('清空失败，请重试');
    return;
  }
  showToast('已清空通知');
  openNoticeList();
  loadNoticeSummary();
}

/** "🔔 通知详情": one notice, found by its id (compared as text) in a fresh list. */
export function openNoticeDetail(id: string): void {
  const seq = showView('🔔 通知详情', loading, ENTRY_IDS.notices);
  void Promise.all([fetchNotices(), loadSanitiser()]).then(([r, sanitise]) => {
    if (!r.ok) {
      showBody(seq, html`<p class="ym-state ym-error" role="alert">通知加载失败</p>`);
      return;
    }
    const n = r.value.find((x) => x.id === String(id));
    if (!n) {
      showBody(
        seq,
        html`<p class="ym-state">通知不存在</p>
          <p class="ym-hint">它可能已被清空或撤下。</p>
          <div class="ym-actions">
            <button type="button" class="btn" @click=${openNoticeList}>查看全部 ${r.value.length} 条 ›</button>
          </div>`,
      );
      return;
    }
    showBody(
      seq,
      html`<div class="ym-date">${n.date}</div>
        <h4 class="ym-detail-title">${n.title}</h4>
        ${noticeBody(n, sanitise)}
        <div class="ym-actions">
          <button type="button" class="btn" @click=${openNoticeList}>查看全部 ${r.value.length} 条 ›</button>
        </div>`,
    );
  });
}

// ---- feedback -------------------------------------------------------------------------------

/** What the user typed; kept until a feedback is sent, so a failure or closing loses nothing. */
const draft: FeedbackDraft = { type: 'suggest', content: '', contact: '' };

type Message = { text: string; kind: 'info' | 'error' | 'success' } | null;

interface FeedbackView {
  seq: number;
  last: TemplateResult;
  message: Message;
  sending: boolean;
}

let feedbackView: FeedbackView | null = null;

function lastFeedbackBlock(f: Feedback | null): TemplateResult {
  if (!f)
    return html`<p class="ym-state">还没有提交过反馈</p>
      <p class="ym-hint">有建议、问题或夸奖，都可以在下面告诉我们。</p>`;
  const label = feedbackLabel(f);
  return html`<div class="ym-last">
    <div class="ym-last-head">最后一条 <span class="mi-label ${label.className}">${label.text}</span></div>
    <p class="ym-last-content">${f.content}</p>
    ${f.reply ? html`<p class="ym-reply"><strong>官方回复：</strong>${f.reply}</p>` : nothing}
  </div>`;
}

function feedbackTemplate(v: FeedbackView): TemplateResult {
  return html`<section class="ym-last-box" aria-label="最后一条反馈">${v.last}</section>
    <form
      class="ym-form"
      novalidate
      @submit=${(ev: Event) => {
        ev.preventDefault();
        void submit();
      }}
      @input=${(ev: Event) => {
        const el = ev.target as HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;
        if (el.id === 'fbContent') draft.content = el.value;
        else if (el.id === 'fbContact') draft.contact = el.value;
      }}
      @change=${(ev: Event) => {
        const el = ev.target as HTMLSelectElement;
        if (el.id === 'fbType') draft.type = el.value as FeedbackType;
      }}
    >
      <label class="ym-field"
        ><span>类型</span>
        <select id="fbType" .value=${live(draft.type)}>
          ${FEEDBACK_TYPES.map(
            (t) => html`<option value=${t.value} ?selected=${t.value === draft.type}>${t.label}</option>`,
          )}
        </select></label
      >
      <label class="ym-field"
        ><span>内容</span>
        <textarea
          id="fbContent"
          rows="4"
          placeholder="想说点什么…（2-1000 字）"
          .value=${live(draft.content)}
        ></textarea>
      </label>
      <label class="ym-field"
        ><span>联系方式（选填）</span>
        <input id="fbContact" type="text" placeholder="邮箱/微信，方便回访" .value=${live(draft.contact)}
      /></label>
      <div class="ym-actions">
        <button type="button" class="btn" id="fbGoPage" @click=${() => openOutside(siteOrigin() + '/feedback')}>
          去反馈页 ›
        </button>
        <button type="submit" class="btn btn-primary" id="fbSubmit" ?disabled=${v.sending}>提交反馈</button>
      </div>
      <p class="ym-msg ${v.message ? 'ym-msg-' + v.message.kind : ''}" id="fbMsg" role="status" aria-live="polite">
        ${v.message?.text ?? ''}
      </p>
    </form>`;
}

function drawFeedback(): void {
  if (feedbackView) showBody(feedbackView.seq, feedbackTemplate(feedbackView));
}

/** "💬 我的反馈": the last feedback with its state and reply, and the form. */
export function openFeedback(): void {
  const view: FeedbackView = { seq: 0, last: loading, message: null, sending: false };
  view.seq = showView('💬 我的反馈', feedbackTemplate(view), ENTRY_IDS.feedback);
  feedbackView = view;
  void fetchLastFeedback().then((r) => {
    if (feedbackView !== view || !isShown(view.seq)) return;
    view.last = r.ok ? lastFeedbackBlock(r.value) : html`<p class="ym-state ym-error" role="alert">加载失败</p>`;
    drawFeedback();
  });
}

async function submit(): Promise<void> {
  const view = feedbackView;
  if (!view || view.sending || !isShown(view.seq)) return;
  const content = draft.content.trim();
  const contact = draft.contact.trim();
  if ([...content].length < 2) {
    view.message = { text: '内容至少 2 字', kind: 'error' };
    drawFeedback();
    document.getElementById('fbContent')?.focus();
    return;
  }
  view.sending = true;
  view.message = { text: '提交中…', kind: 'info' };
  drawFeedback();
  const r = await sendFeedback({ type: draft.type, content, contact });
  view.sending = false;
  if (!r.ok) {
    // No answer at all is said plainly; a refusal carries the service's own text.
    view.message = { text: r.kind === 'network' ? '网络错误，请稍后重试' : r.message, kind: 'error' };
    drawFeedback();
    return;
  }
  draft.content = '';
  draft.contact = '';
  draft.type = 'suggest';
  view.message = { text: '已提交，感谢反馈！', kind: 'success' };
  drawFeedback();
  loadSummaries();
  setTimeout(() => {
    if (feedbackView === view && isShown(view.seq)) openFeedback();
  }, REOPEN_AFTER_SEND_MS);
}

// ---- summaries on the mine tab --------------------------------------------------------------

let noticeSummarySeq = 0;
let feedbackSummarySeq = 0;

function loadNoticeSummary(): void {
  const box = document.getElementById(ENTRY_IDS.noticesSummary);
  if (!box) return;
  const seq = ++noticeSummarySeq;
  render(html`<span class="ym-sum-state">加载中…</span>`, box);
  void fetchNotices().then((r) => {
    if (seq !== noticeSummarySeq || !box.isConnected) return;
    if (!r.ok) render(html`<span class="ym-sum-state">通知获取失败</span>`, box);
    else if (r.value.length === 0) render(html`<span class="ym-sum-state">暂无通知</span>`, box);
    else
      render(
        html`${r.value
          .slice(0, 2)
          .map(
            (n) =>
              html`<button type="button" class="ym-sum-line" @click=${() => openNoticeDetail(n.id)}>
                ${n.title || '（无标题）'}
              </button>`,
          )}`,
        box,
      );
  });
}

function loadFeedbackSummary(): void {
  const box = document.getElementById(ENTRY_IDS.feedbackSummary);
  if (!box) return;
  const seq = ++feedbackSummarySeq;
  render(html`<span class="ym-sum-state">加载中…</span>`, box);
  void fetchLastFeedback().then((r) => {
    if (seq !== feedbackSummarySeq || !box.isConnected) return;
    let line: TemplateResult;
    if (!r.ok) line = html`<span class="ym-sum-state">反馈获取失败</span>`;
    else if (!r.value) line = html`<span class="ym-sum-state">还没有提交过，点此反馈</span>`;
    else {
      const label = feedbackLabel(r.value);
      line = html`<span class="mi-label ${label.className}">${label.text}</span>
        <span>${[...r.value.content].slice(0, 16).join('')}</span>`;
    }
    render(html`<button type="button" class="ym-sum-line" @click=${openFeedback}>${line}</button>`, box);
  });
}

/** Loads both summaries anew. */
export function loadSummaries(): void {
  loadNoticeSummary();
  loadFeedbackSummary();
}

let summariesFor = '';
let summaryBoxes: Array<HTMLElement | null> = [];

/**
 * Keeps the summaries current after the tab was drawn: loads them when the tab is drawn with
 * new summary boxes or for another id (a sign-in or sign-out), and leaves them otherwise.
 */
export function keepSummaries(anonId: string): void {
  const boxes = [document.getElementById(ENTRY_IDS.noticesSummary), document.getElementById(ENTRY_IDS.feedbackSummary)];
  if (anonId === summariesFor && boxes.every((b, i) => b === summaryBoxes[i])) return;
  summariesFor = anonId;
  summaryBoxes = boxes;
  loadSummaries();
}

/** The next drawing of the tab loads the summaries anew (every entry to the tab). */
export function forgetSummaries(): void {
  summariesFor = '';
  summaryBoxes = [];
}

/**
 * The entries' own clicks (the summaries' lines carry theirs). `on` is the mine tab's click
 * dispatcher's registration.
 */
export function installEntries(on: (name: string, selector: string, handle: () => void) => void): void {
  on('mineNotices', '#' + ENTRY_IDS.notices, openNoticeList);
  on('mineFeedback', '#' + ENTRY_IDS.feedback, openFeedback);
}
