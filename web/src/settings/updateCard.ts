/**
 * The settings card "🔄 软件更新": the program version with the host's platform, the build
 * time, and the manual update check with its status line.
 */
import { html, render } from 'lit-html';
import { BUILD_TIME, BUILTIN_VERSION, WEB_BUILD_SUFFIX, hostKind, platformValue, programVersion } from '../bridge/host';
import { requestUpdate, type UpdateAnswer } from '../bridge/update';
import { settingsClicks } from './clicks';
import '../bridge/update.css';

/** The build time in the user's local date and time format, or the text as it is. */
export function buildTimeText(iso: string = BUILD_TIME, locale?: string): string {
  try {
    const d = new Date(iso);
    if (Number.isNaN(d.getTime())) return iso;
    return d.toLocaleString(locale);
  } catch {
    return iso;
  }
}

type StatusStyle = 'loading' | 'error' | 'has-update' | 'latest';
const STATUS_STYLES: readonly StatusStyle[] = ['loading', 'error', 'has-update', 'latest'];

function setStatus(style: StatusStyle, content: unknown): void {
  const el = document.getElementById('updateStatus');
  if (!el) return;
  el.classList.remove(...STATUS_STYLES);
  el.classList.add(style);
  render(content, el);
}

/** Fills the card; on the plain web host the check button is hidden. */
export async function renderUpdateCard(): Promise<void> {
  const kind = hostKind();
  const versionLine = document.getElementById('appVersionLine');
  const button = document.getElementById('checkUpdateBtn');
  const version = kind === 'web' ? BUILTIN_VERSION + WEB_BUILD_SUFFIX : await programVersion();
  if (versionLine) versionLine.textContent = `当前版本：${version} / ${platformValue(kind)}`;
  const built = document.getElementById('appBuildLine');
  if (built) built.textContent = '构建于：' + buildTimeText();
  if (button) button.hidden = kind === 'web';
}

/**
 * "检查更新": the button is disabled while the check runs; the status line tells the outcome,
 * and a found update opens the dialog (a version put off earlier is offered again here).
 */
export async function manualUpdateCheck(
  request: () => Promise<UpdateAnswer | null> = requestUpdate,
  show: (answer: UpdateAnswer) => void = (answer) =>
    void import('../bridge/updateDialog').then((m) => m.showUpdateDialog(answer)),
): Promise<void> {
  const button = document.getElementById('checkUpdateBtn') as HTMLButtonElement | null;
  if (button?.disabled) return;
  if (button) {
    button.disabled = true;
    button.textContent = '检查中…';
  }
  setStatus('loading', '正在检查更新…');
  const answer = await request();
  if (button) {
    button.disabled = false;
    button.textContent = '检查更新';
  }
  if (!answer) {
    setStatus('error', '检查失败，请稍后重试');
  } else if (answer.hasUpdate) {
    setStatus('has-update', html`发现新版本 <b>v${answer.version}</b>`);
    show(answer);
  } else {
    setStatus('latest', `已是最新版本（v${await programVersion()}）`);
  }
}

/** Registers the check button with the settings tab's click dispatcher. */
export function installUpdateCard(): void {
  settingsClicks.on('checkUpdate', '#checkUpdateBtn', () => void manualUpdateCheck());
}
