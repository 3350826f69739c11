/**
 * The update dialog ("发现新版本"). A forced update cannot be dismissed: no close button, no
 * "稍后再说", Escape, a click outside and the Back gesture do nothing, and the dialog stays
 * after "立即更新" so the program cannot be used further.
 */
import { html, nothing, render } from 'lit-html';
import { installUpdate, skipVersion, type UpdateAnswer } from './update';
import './update.css';

export const UPDATE_MASK_ID = 'updateMask';
const HISTORY_MARK = 'orluneUpdateDialog';

/** The change notes as lines; each line break is shown as a line break. */
export function changelogLines(changelog: string): string[] {
  return changelog.replace(/\r\n?/g, '\n').split('\n');
}

function focusables(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>('button, [tabindex="0"]')).filter((el) => !el.hidden);
}

/** Shows the dialog for an answer; nothing when there is no update or the dialog is open. */
export function showUpdateDialog(answer: UpdateAnswer | null | undefined): void {
  if (!answer || answer.hasUpdate !== true) return;
  if (document.getElementById(UPDATE_MASK_ID)) return;
  const forced = answer.forceUpdate === true;
  const returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;

  const mask = document.createElement('div');
  mask.id = UPDATE_MASK_ID;
  mask.className = 'update-mask';
  document.body.appendChild(mask);

  let pushedHistory = false;
  const close = (): void => {
    if (!mask.isConnected) return;
    mask.remove();
    document.removeEventListener('keydown', onKey, true);
    window.removeEventListener('popstate', onPop);
    if (pushedHistory && (history.state as Record<string, unknown> | null)?.[HISTORY_MARK]) history.back();
    returnFocus?.focus?.();
  };
  const later = (): void => {
    skipVersion(answer.version ?? '');
    close();
  };
  const updateNow = (): void => {
    void installUpdate(answer.downloadUrl);
    if (!forced) close();
  };
  const onKey = (ev: KeyboardEvent): void => {
    if (ev.key === 'Escape') {
      ev.preventDefault();
      if (!forced) close();
      return;
    }
    if (ev.key !== 'Tab') return;
    // Focus stays inside the dialog.
    const list = focusables(mask);
    if (list.length === 0) return;
    const first = list[0]!;
    const last = list[list.length - 1]!;
    const active = document.activeElement;
    if (ev.shiftKey && (active === first || !mask.contains(active))) {
      ev.preventDefault();
      last.focus();
    } else if (!ev.shiftKey && (active === last || !mask.contains(active))) {
      ev.preventDefault();
      first.focus();
    }
  };
  // The Back gesture closes a dialog that may be dismissed; a forced one puts its entry back.
  const onPop = (): void => {
    if (forced) {
      history.pushState({ [HISTORY_MARK]: true }, '');
      return;
    }
    pushedHistory = false;
    close();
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
  document.addEventListener('keydown', onKey, true);
  try {
    history.pushState({ [HISTORY_MARK]: true }, '');
    pushedHistory = true;
    window.addEventListener('popstate', onPop);
  } catch {
    /* no history on this host: Escape and the buttons still work */
  }
  mask.querySelector<HTMLElement>('#updateNow')?.focus();
}
