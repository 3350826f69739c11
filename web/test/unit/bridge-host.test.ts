import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  BUILTIN_VERSION,
  hostKind,
  nativeSaveImage,
  nativeShareImage,
  openOutside,
  platformValue,
  programVersion,
  requestPermissionOnFirstClick,
  showNotification,
  signInPlugin,
} from '../../src/bridge/host';
import { installDesktop, installMobile, installShell, resetHosts, setUserAgent } from './fakeHosts';

afterEach(() => {
  resetHosts();
  vi.restoreAllMocks();
});

describe('host detection', () => {
  const g = globalThis as Record<string, unknown>;
  it.each([
    ['no host globals, an ordinary browser', () => setUserAgent('Mozilla/5.0 Chrome/120'), 'web', 'web'],
    ['the desktop bridge', () => installDesktop(), 'desktop', 'linux'],
    ['mobile bridge on ios', () => installMobile('ios'), 'ios', 'ios'],
    ['mobile bridge on android', () => installMobile('android'), 'android', 'android'],
    [
      'mobile platform query that throws',
      () =>
        installMobile(() => {
          throw new Error('x');
        }),
      'android',
      'android',
    ],
    ['mobile bridge not running natively', () => (g.Capacitor = { isNativePlatform: () => false }), 'web', 'web'],
    [
      'the shell marker in the user agent',
      () => setUserAgent('Mozilla/5.0 OrluneShell/2.0'),
      'desktopShell',
      'desktop-shell',
    ],
    ['a non-empty __APP_VERSION__', () => (g.__APP_VERSION__ = '2.0.0'), 'desktopShell', 'desktop-shell'],
    ['an empty __APP_VERSION__', () => (g.__APP_VERSION__ = ''), 'web', 'web'],
    [
      'miniProgram in the user agent',
      () => setUserAgent('Mozilla/5.0 MicroMessenger miniProgram'),
      'miniprogram',
      'miniprogram',
    ],
    ['miniprogram in other letter case', () => setUserAgent('Mozilla/5.0 miniprogram'), 'web', 'web'],
    [
      'a desktop bridge wins over the others',
      () => {
        installMobile('ios');
        installDesktop();
      },
      'desktop',
      'linux',
    ],
  ])('%s', (_name, arrange, kind, platform) => {
    arrange();
    expect(hostKind()).toBe(kind);
    expect(platformValue()).toBe(platform);
  });
});

describe('program version', () => {
  it.each([
    ['plain web', () => undefined, BUILTIN_VERSION],
    ['desktop bridge answers', () => installDesktop({ version: () => Promise.resolve('1.4.0') }), '1.4.0'],
    ['desktop bridge fails', () => installDesktop({ version: () => Promise.reject('boom') }), BUILTIN_VERSION],
    ['desktop bridge answers empty', () => installDesktop({ version: () => Promise.resolve('') }), BUILTIN_VERSION],
    [
      'mobile app-information plugin',
      () => installMobile('android', { App: { getInfo: () => Promise.resolve({ version: '5.1.0' }) } }),
      '5.1.0',
    ],
    [
      'mobile plugin answers empty',
      () => installMobile('ios', { App: { getInfo: () => Promise.resolve({ version: '' }) } }),
      BUILTIN_VERSION,
    ],
    ['mobile without the plugin', () => installMobile('ios'), BUILTIN_VERSION],
    ['other shell', () => installShell({}, '3.2.0'), '3.2.0'],
  ])('%s', async (_name, arrange, version) => {
    arrange();
    expect(await programVersion()).toBe(version);
  });
});

describe('notifications and permission', () => {
  it('goes through the desktop bridge on the desktop host, without asking permission', () => {
    const calls = installDesktop();
    const ctor = vi.fn();
    vi.stubGlobal('Notification', Object.assign(ctor, { permission: 'default', requestPermission: vi.fn() }));
    showNotification('⏰ 起床', '提醒时间 07:00');
    expect(calls).toEqual([{ name: 'notification', args: [{ title: '⏰ 起床', body: '提醒时间 07:00' }] }]);
    expect(ctor).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it('uses the browser notification only when granted', () => {
    const shown: unknown[] = [];
    class FakeNotification {
      static permission = 'denied';
      constructor(title: string, o: NotificationOptions) {
        shown.push([title, o.body]);
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
    showNotification('a', 'b');
    FakeNotification.permission = 'granted';
    showNotification('c', 'd');
    expect(shown).toEqual([['c', 'd']]);
    vi.unstubAllGlobals();
  });

  it('asks for permission once, at the first click, only while it is "default"', () => {
    const request = vi.fn(() => Promise.resolve('granted'));
    vi.stubGlobal('Notification', { permission: 'default', requestPermission: request });
    requestPermissionOnFirstClick();
    requestPermissionOnFirstClick();
    expect(request).not.toHaveBeenCalled();
    document.body.click();
    document.body.click();
    expect(request).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });
});

describe('outside addresses', () => {
  it('opens a new window without an opener', () => {
    const spy = vi.spyOn(window, 'open').mockReturnValue(null);
    openOutside('https://orlune.example/dl');
    expect(spy).toHaveBeenCalledWith('https://orlune.example/dl', '_blank', 'noopener');
  });
  it('navigates the page when opening throws', () => {
    vi.spyOn(window, 'open').mockImplementation(() => {
      throw new Error('blocked');
    });
    const assigned: string[] = [];
    vi.spyOn(window, 'location', 'get').mockReturnValue({
      set href(v: string) {
        assigned.push(v);
      },
    } as Location);
    openOutside('https://orlune.example/x');
    expect(assigned).toEqual(['https://orlune.example/x']);
  });
});

describe('pictures and sign-in plugins per host', () => {
  it('desktop host: share_image and save_image_to_gallery through invoke', async () => {
    const calls = installDesktop({
      commands: {
        share_image: { ok: '/home/p/Pictures/Orlune/Orlune分享卡.png' },
        save_image_to_gallery: { ok: '/p/a.png' },
      },
    });
    await expect(nativeShareImage('QUJD', 'hi')).resolves.toBe('/home/p/Pictures/Orlune/Orlune分享卡.png');
    await expect(nativeSaveImage('QUJD', 'a.png')).resolves.toBe('/p/a.png');
    expect(calls).toEqual([
      { name: 'share_image', args: [{ base64: 'QUJD', text: 'hi' }] },
      { name: 'save_image_to_gallery', args: [{ base64: 'QUJD', fileName: 'a.png' }] },
    ]);
  });

  it('mobile host: NativeBridge calls with objects; missing plugin is refused', async () => {
    const calls = installMobile('ios', {
      NativeBridge: { shareImage: () => Promise.resolve(), saveImage: () => Promise.resolve() },
      WechatLogin: { login: () => Promise.resolve({ code: 'c' }) },
    });
    await nativeShareImage('QUJD', 't');
    await nativeSaveImage('QUJD', 'ignored.png');
    expect(calls).toEqual([
      { name: 'NativeBridge.shareImage', args: [{ base64: 'QUJD', text: 't' }] },
      { name: 'NativeBridge.saveImage', args: [{ base64: 'QUJD' }] },
    ]);
    expect(signInPlugin('WechatLogin')).not.toBeNull();
    expect(signInPlugin('DouyinLogin')).toBeNull();
    installMobile('android');
    await expect(nativeShareImage('QUJD', 't')).rejects.toThrow('NativeBridge 未就绪');
  });

  it('other shell: clipboard and gallery calls; plain web has no native way', async () => {
    const calls = installShell({
      shareCardToClipboard: () => Promise.resolve(),
      saveImageToGallery: () => Promise.resolve(),
    });
    await nativeShareImage('QUJD', 'ignored');
    await nativeSaveImage('QUJD', 'n.png');
    expect(calls).toEqual([
      { name: 'shareCardToClipboard', args: ['QUJD'] },
      { name: 'saveImageToGallery', args: ['QUJD', 'n.png'] },
    ]);
    resetHosts();
    expect(nativeShareImage('QUJD', '')).toBeNull();
    expect(nativeSaveImage('QUJD', 'x')).toBeNull();
    expect(signInPlugin('WechatLogin')).toBeNull();
  });
});
