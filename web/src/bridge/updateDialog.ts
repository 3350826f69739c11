/**
 * The update dialog ("发现新版本"). A forced update cannot be dismissed: no close button, no
 * "稍后再说", Escape, a click outside and the Back gesture do nothing, and the dialog stays
 * after "立即更新" so the program cannot be used further.
 */
import { html, nothing, render } from 'lit-html';
import { openModal, type ModalHandle } from '../core/modal';
import { installUpdate, skipVersion, type UpdateAnswer } from './update';
import './update.css';

export const UPDATE_MASK_ID = 'updateMask';

/** The change notes as lines; each line break is shown as a line break. */
export function changelogLines(changelog: string): string[] {
  return changelog.replace(/\r\n?/g, '\n').split('\n');
}

/** Shows the dialog for an answer; nothing when there is no update or the dialog is open. */
export function showUpdateDialog(answer: UpdateAnswer | null | undefined): void {
  if (!answer || answer.hasUpdate !== true) return;
  if (document.getElementById(UPDATE_MASK_ID)) return;
  const forced = answer.forceUpdate === true;
  const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;

  const mask = document.createElement('div');
  mask.id = UPDATE_MASK_ID;
  mask.className = 'update-mask';
  document.body.appendChild(mask);

  let handle: ModalHandle | null = null;
  const close = (): void => {
    if (handle) handle.close();
    else mask.remove();
  };
  const later = (): void => {
    skipVersion(answer.version ?? '');
    close();
  };
  const updateNow = (): void => {
    void installUpdate(answer.downloadUrl);
    if (!forced) close();
  };

  const lines = answer.changelog ? changelogLines(answer.changelog) : [];
  render(
    html`<div class="update-box" role="dialog" aria-modal="true" aria-labelledby="updateTitle">
      ${
        forced ? nothing : html`<button type="button" class="update-close" aria-label="关闭" @click=${close}>×</button>`
      }
      <h3 id="updateTitle" class="update-title">发现新版本 v${answer.version}</h3>
      <p class="update-lead">${forced ? '这是重要更新，请更新后再继续使用' : '更新后可获得最新功能与修复'}</p>
      ${
        lines.length
          ? html`<div class="update-notes" tabindex="0" aria-label="更新内容">
              ${lines.map((line, i) => (i === 0 ? html`${line}` : html`<br />${line}`))}
            </div>`
          : nothing
      }
      <div class="update-actions">
        ${forced ? nothing : html`<button type="button" class="update-btn" id="updateLater" @click=${later}>稍后再说</button>`}
        <button type="button" class="update-btn update-btn-primary" id="updateNow" @click=${updateNow}>立即更新</button>
      </div>
    </div>`,
    mask,
  );
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask && !forced) close();
  });
  // Focus stays inside; Escape and the Back gesture close a dialog that may be put off, and
  // leave a forced one open.
  handle = openModal(mask.querySelector<HTMLElement>('.update-box') ?? mask, {
    opener,
    initialFocus: mask.querySelector<HTMLElement>('#updateNow'),
    dismissible: !forced,
    onClose: () => mask.remove(),
  });
}
