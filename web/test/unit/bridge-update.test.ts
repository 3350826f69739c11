import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CHECK_AT_KEY,
  SKIP_VERSION_KEY,
  autoUpdateCheck,
  bytesToBase64,
  checkIsDue,
  installUpdate,
  readAnswer,
  requestUpdate,
  type UpdateAnswer,
} from '../../src/bridge/update';
import { showUpdateDialog } from '../../src/bridge/updateDialog';
import { buildTimeText, manualUpdateCheck } from '../../src/settings/updateCard';
import { installDesktop, installMobile, installShell, recordOpens, resetHosts } from './fakeHosts';

afterEach(() => {
  resetHosts();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

const answer = (over: Partial<UpdateAnswer> = {}): UpdateAnswer => ({
  hasUpdate: true,
  forceUpdate: false,
  version: '1.3.0',
  changelog: '修复若干问题\n新增分享卡',
  downloadUrl: 'https://dl.orlune.example/Orlune-1.3.0.AppImage',
  ...over,
});

const DAY = 86_400_000;
const NOW = 1_800_000_000_000;

describe('the automatic check', () => {
  it.each([
    [null, true],
    ['0', true],
    ['not a number', true],
    [String(NOW - DAY + 1), false],
    [String(NOW - DAY), true],
  ])('last check %s → due %s', (stored, due) => {
    expect(checkIsDue(stored, NOW)).toBe(due);
  });

  function run(opts: { blocked?: boolean; answer?: UpdateAnswer | null; now?: number } = {}) {
    const shown: UpdateAnswer[] = [];
    const request = vi.fn(() => Promise.resolve(opts.answer === undefined ? answer() : opts.answer));
    const done = autoUpdateCheck({
      now: () => opts.now ?? NOW,
      request,
      show: (a) => shown.push(a),
      blocked: () => opts.blocked ?? false,
    });
    return { done, shown, request };
  }

  it('two starts within a day send one check, stored before sending', async () => {
    installDesktop();
    const first = run({ answer: null });
    expect(localStorage.getItem(CHECK_AT_KEY)).toBe(String(NOW));
    await first.done;
    const second = run({ now: NOW + DAY - 1 });
    await second.done;
    expect(first.request.mock.calls.length + second.request.mock.calls.length).toBe(1);
    const third = run({ now: NOW + DAY });
    await third.done;
    expect(third.shown).toHaveLength(1);
  });

  it('is skipped on plain web and while a dialog or the guide shows', async () => {
    const web = run();
    await web.done;
    installDesktop();
    const blocked = run({ blocked: true });
    await blocked.done;
    expect(web.request).not.toHaveBeenCalled();
    expect(blocked.request).not.toHaveBeenCalled();
    expect(localStorage.getItem(CHECK_AT_KEY)).toBeNull();
  });

  it('a put-off version is not offered again, a forced one always is', async () => {
    installDesktop();
    localStorage.setItem(SKIP_VERSION_KEY, '1.3.0');
    const put = run();
    await put.done;
    expect(put.shown).toEqual([]);
    localStorage.removeItem(CHECK_AT_KEY);
    const forced = run({ answer: answer({ forceUpdate: true }) });
    await forced.done;
    expect(forced.shown).toHaveLength(1);
    localStorage.removeItem(CHECK_AT_KEY);
    const newer = run({ answer: answer({ version: '1.4.0' }) });
    await newer.done;
    expect(newer.shown).toHaveLength(1);
  });

  it('storage that throws counts as empty keys', async () => {
    installDesktop();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const r = run();
    await r.done;
    expect(r.shown).toHaveLength(1);
  });
});

describe('the request', () => {
  it('goes to the service address the desktop host names, else to the build setting', async () => {
    const fetchMock = vi.fn(() => Promise.resolve(new Response('{}')));
    vi.stubGlobal('fetch', fetchMock);
    installDesktop({ serviceBase: ' http://127.0.0.1:9/ ' });
    await requestUpdate();
    installDesktop({ serviceBase: '' });
    await requestUpdate();
    resetHosts();
    // Only the desktop host's bridge names an address; a look-alike global elsewhere does not.
    (globalThis as Record<string, unknown>).__ORLUNE_SHELL__ = { serviceBase: 'http://evil.example' };
    await requestUpdate();
    const urls = (fetchMock.mock.calls as unknown as [string][]).map(([u]) => u);
    expect(urls[0]).toBe('http://127.0.0.1:9/api/update/check');
    expect(urls[1]).not.toContain('127.0.0.1:9/');
    expect(urls[1]).toMatch(/\/api\/update\/check$/);
    expect(urls[2]).not.toContain('evil.example');
  });

  it('posts product, platform and version with only Content-Type; junk answers count as none', async () => {
    installDesktop({ version: () => Promise.resolve('1.2.1') });
    const fetchMock = vi.fn(() => Promise.resolve(new Response(JSON.stringify({ ok: true, hasUpdate: false }))));
    vi.stubGlobal('fetch', fetchMock);
    const a = await requestUpdate();
    expect(a?.hasUpdate).toBe(false);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/update\/check$/);
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init.body))).toEqual({ product: 'orlune', platform: 'linux', currentVersion: '1.2.1' });

    fetchMock.mockImplementationOnce(() => Promise.resolve(new Response('<html>')));
    expect(await requestUpdate()).toBeNull();
    fetchMock.mockImplementationOnce(() => Promise.reject(new TypeError('offline')));
    expect(await requestUpdate()).toBeNull();
    expect(readAnswer([1])).toBeNull();
    expect(readAnswer({ hasUpdate: 'yes', version: 3 })).toEqual({
      hasUpdate: false,
      forceUpdate: false,
      version: '',
      changelog: '',
      downloadUrl: '',
    });
  });
});

describe('installation per host', () => {
  const URL_ = 'https://dl.orlune.example/Orlune-1.3.0.AppImage';

  it('desktop host: download_and_open; refused → the address opens outside', async () => {
    const opened = recordOpens();
    const calls = installDesktop({ commands: { download_and_open: { ok: null } } });
    await installUpdate(URL_);
    expect(calls).toEqual([{ name: 'download_and_open', args: [{ url: URL_ }] }]);
    expect(opened).toEqual([]);
    installDesktop({ commands: { download_and_open: { error: '安装包没有有效的签名，未打开' } } });
    await installUpdate(URL_);
    expect(opened).toEqual([URL_]);
  });

  it('other shell: downloadUpdate, failing → outside; no address does nothing', async () => {
    const opened = recordOpens();
    const calls = installShell({ downloadUpdate: () => Promise.reject(new Error('disk full')) });
    await installUpdate(URL_);
    await installUpdate('');
    expect(calls).toEqual([{ name: 'downloadUpdate', args: [URL_] }]);
    expect(opened).toEqual([URL_]);
  });

  it('Android with in-app install: download, write to CACHE, installApk', async () => {
    const opened = recordOpens();
    (globalThis as Record<string, unknown>).__UPDATE_INSTALL__ = true;
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.resolve(new Response(new Uint8Array([65, 66, 67])))),
    );
    const calls = installMobile('android', {
      Filesystem: { writeFile: () => Promise.resolve({ uri: 'file:///cache/orlune-update.apk' }) },
      UpdateInstall: { installApk: () => Promise.resolve() },
    });
    await installUpdate('https://dl.orlune.example/o.apk');
    expect(calls).toEqual([
      { name: 'Filesystem.writeFile', args: [{ path: 'orlune-update.apk', data: 'QUJD', directory: 'CACHE' }] },
      { name: 'UpdateInstall.installApk', args: [{ path: 'CACHE/orlune-update.apk' }] },
    ]);
    expect(opened).toEqual([]);
  });

  it.each([
    [
      'the download fails',
      () => Promise.reject(new TypeError('offline')),
      { UpdateInstall: { installApk: () => Promise.resolve() } },
    ],
    [
      'the installer plugin is missing',
      () => Promise.resolve(new Response('x')),
      { Filesystem: { writeFile: () => Promise.resolve() } },
    ],
  ])('Android: %s → outside', async (_n, fetchImpl, plugins) => {
    const opened = recordOpens();
    (globalThis as Record<string, unknown>).__UPDATE_INSTALL__ = true;
    vi.stubGlobal('fetch', vi.fn(fetchImpl));
    installMobile('android', plugins);
    await installUpdate('https://dl.orlune.example/o.apk');
    expect(opened).toEqual(['https://dl.orlune.example/o.apk']);
  });

  it('iOS, Android without the flag, mini program and web open the address', async () => {
    const opened = recordOpens();
    installMobile('ios');
    await installUpdate('https://a.example/1');
    installMobile('android');
    await installUpdate('https://a.example/2');
    resetHosts();
    await installUpdate('https://a.example/3');
    expect(opened).toEqual(['https://a.example/1', 'https://a.example/2', 'https://a.example/3']);
  });

  it('bytesToBase64 handles large buffers', () => {
    const big = new Uint8Array(100_000).fill(255);
    expect(atob(bytesToBase64(big)).length).toBe(100_000);
  });
});

describe('the dialog', () => {
  const mask = () => document.getElementById('updateMask');

  it('not forced: notes with line breaks, "稍后再说" stores the version, Escape and the dim area close', () => {
    showUpdateDialog(answer());
    showUpdateDialog(answer({ version: '9.9.9' }));
    expect(document.querySelectorAll('#updateMask')).toHaveLength(1);
    expect(mask()!.querySelector('h3')!.textContent).toBe('发现新版本 v1.3.0');
    expect(mask()!.textContent).toContain('更新后可获得最新功能与修复');
    expect(mask()!.querySelectorAll('.update-notes br')).toHaveLength(1);
    expect(mask()!.querySelector('[aria-label="关闭"]')).not.toBeNull();
    (document.getElementById('updateLater') as HTMLButtonElement).click();
    expect(mask()).toBeNull();
    expect(localStorage.getItem(SKIP_VERSION_KEY)).toBe('1.3.0');

    showUpdateDialog(answer({ changelog: '' }));
    expect(mask()!.querySelector('.update-notes')).toBeNull();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(mask()).toBeNull();
    showUpdateDialog(answer());
    mask()!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(mask()).toBeNull();
  });

  it('forced: no way to dismiss, stays open after "立即更新"', async () => {
    const opened = recordOpens();
    showUpdateDialog(answer({ forceUpdate: true, changelog: '<b>x</b>' }));
    expect(mask()!.textContent).toContain('这是重要更新，请更新后再继续使用');
    expect(mask()!.querySelector('[aria-label="关闭"]')).toBeNull();
    expect(document.getElementById('updateLater')).toBeNull();
    expect(mask()!.querySelector('.update-notes b')).toBeNull();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    mask()!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    (document.getElementById('updateNow') as HTMLButtonElement).click();
    await Promise.resolve();
    expect(mask()).not.toBeNull();
    expect(opened).toEqual([answer().downloadUrl]);
  });

  it('no answer or no update shows nothing', () => {
    showUpdateDialog(null);
    showUpdateDialog(answer({ hasUpdate: false }));
    expect(mask()).toBeNull();
  });
});

describe('the settings card', () => {
  function card(): void {
    document.body.innerHTML =
      '<button id="checkUpdateBtn">检查更新</button><p id="updateStatus"></p><p id="appVersionLine"></p>';
  }
  const status = () => document.getElementById('updateStatus')!;

  it.each([
    [null, 'error', '检查失败，请稍后重试', 0],
    [answer({ hasUpdate: false }), 'latest', '已是最新版本（v1.2.1）', 0],
    [answer(), 'has-update', '发现新版本 v1.3.0', 1],
  ])('answer %# → %s', async (a, style, textShown, dialogs) => {
    card();
    const shown: UpdateAnswer[] = [];
    let release!: () => void;
    const pending = manualUpdateCheck(
      () => new Promise((r) => (release = () => r(a))),
      (x) => shown.push(x),
    );
    const btn = document.getElementById('checkUpdateBtn') as HTMLButtonElement;
    expect(btn.disabled).toBe(true);
    expect(btn.textContent).toBe('检查中…');
    expect(status().className).toBe('loading');
    expect(status().textContent).toBe('正在检查更新…');
    release();
    await pending;
    expect(btn.disabled).toBe(false);
    expect(btn.textContent).toBe('检查更新');
    expect(status().className).toBe(style);
    expect(status().textContent).toBe(textShown);
    expect(shown).toHaveLength(dialogs);
  });

  it('a manual check offers a version that was put off', async () => {
    card();
    localStorage.setItem(SKIP_VERSION_KEY, '1.3.0');
    const shown: UpdateAnswer[] = [];
    await manualUpdateCheck(
      () => Promise.resolve(answer()),
      (x) => shown.push(x),
    );
    expect(shown).toHaveLength(1);
    expect(status().querySelector('b')!.textContent).toBe('v1.3.0');
  });

  it('the build time reads in local format, an unreadable one stays as it is', () => {
    expect(buildTimeText('2026-09-14T12:24:39.233Z', 'zh-CN')).toBe(
      new Date('2026-09-14T12:24:39.233Z').toLocaleString('zh-CN'),
    );
    expect(buildTimeText('not a time')).toBe('not a time');
  });
});
