import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  codeBox,
  coverRect,
  dataUrlPayload,
  inviteCardInput,
  shareFailureText,
  shareInviteCard,
  shareRoutine,
  shareText,
} from '../../src/bridge/inviteCard';
import { setTextOverride } from '../../src/texts/texts';
import { installDesktop, installMobile, installShell, resetHosts } from './fakeHosts';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

afterEach(() => {
  resetHosts();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  setTextOverride(null);
});

describe('card geometry', () => {
  it('covers and centres the logo in the inner card', () => {
    expect(coverRect(44, 44, 3, 3, 354, 194)).toEqual({ x: 3, y: 3 + (194 - 354) / 2, w: 354, h: 354 });
    expect(coverRect(400, 100, 3, 3, 354, 194)).toEqual({ x: 3 + (354 - 776) / 2, y: 3, w: 776, h: 194 });
  });
  it('keeps the code box centred however long the code', () => {
    for (const b of [10, 80, 200]) {
      const box = codeBox(42, b);
      expect(box.w).toBe(42 + 12 + b + 28);
      expect(box.x + box.w / 2).toBe(180);
    }
  });
  it('reads the mine record and the watermark from the text set', () => {
    expect(inviteCardInput({ anonId: 'A', profile: null })).toEqual({
      title: null,
      logo: null,
      inviteCode: null,
      watermark: 'Orlune · 你的成长助手',
    });
    setTextOverride({ shareWatermark: '我家的成长册' });
    expect(
      inviteCardInput({
        anonId: 'A',
        inviteCode: 'K9X2',
        profile: { title: '苗苗家', logo: 'data:image/jpeg;base64,xx' },
      }),
    ).toEqual({ title: '苗苗家', logo: 'data:image/jpeg;base64,xx', inviteCode: 'K9X2', watermark: '我家的成长册' });
    setTextOverride({ shareWatermark: '' });
    expect(inviteCardInput({ anonId: 'A' }).watermark).toBe('Orlune · 你的成长助手');
  });
  it('share text and data-URL payload', () => {
    expect(shareText('ABCD2345')).toBe('我在用Orlune规划孩子的一天，邀请码 ABCD2345，一起养习惯~');
    expect(dataUrlPayload(PNG)).toBe('iVBORw0KGgo=');
    expect(dataUrlPayload('no comma')).toBe('');
  });
});

describe('share routine: the first case that applies', () => {
  it('mobile host: NativeBridge.shareImage with base64 and text; missing plugin fails', async () => {
    const calls = installMobile('android', { NativeBridge: { shareImage: () => Promise.resolve() } });
    await shareRoutine(PNG, 'hi');
    await shareRoutine(PNG);
    expect(calls.map((c) => c.args[0])).toEqual([
      { base64: 'iVBORw0KGgo=', text: 'hi' },
      { base64: 'iVBORw0KGgo=', text: '' },
    ]);
    installMobile('ios', {});
    await expect(shareRoutine(PNG, 'hi')).rejects.toThrow('NativeBridge 未就绪');
  });

  it('desktop host: share_image, its refusal is the routine’s', async () => {
    const calls = installDesktop({ commands: { share_image: { ok: '/h/Pictures/Orlune/Orlune分享卡.png' } } });
    await shareRoutine(PNG, 't');
    expect(calls).toEqual([{ name: 'share_image', args: [{ base64: 'iVBORw0KGgo=', text: 't' }] }]);
    installDesktop({ commands: { share_image: { error: 'Permission denied (os error 13)' } } });
    await expect(shareRoutine(PNG, 't')).rejects.toBe('Permission denied (os error 13)');
  });

  it('other shell with shareCardToClipboard: the base64 only', async () => {
    const calls = installShell({ shareCardToClipboard: () => Promise.resolve() });
    await shareRoutine(PNG, 't');
    expect(calls).toEqual([{ name: 'shareCardToClipboard', args: ['iVBORw0KGgo='] }]);
  });

  it.each([
    ['file accepted', true, undefined, 'resolves', true],
    ['file refused: title and text only', false, undefined, 'resolves', false],
    ['the user cancels', true, Object.assign(new Error('x'), { name: 'AbortError' }), 'rejects', true],
    [
      'any other error counts as success',
      true,
      Object.assign(new Error('x'), { name: 'NotAllowedError' }),
      'resolves',
      true,
    ],
  ])('browser share sheet: %s', async (_n, accepts, error, outcome, withFile) => {
    const shared: ShareData[] = [];
    vi.stubGlobal('navigator', {
      userAgent: navigator.userAgent,
      canShare: () => accepts,
      share: (d: ShareData) => {
        shared.push(d);
        return error ? Promise.reject(error) : Promise.resolve();
      },
    });
    const p = shareRoutine(PNG, 'txt');
    if (outcome === 'resolves') await expect(p).resolves.toBeUndefined();
    else await expect(p).rejects.toMatchObject({ name: 'AbortError' });
    expect(shared).toHaveLength(1);
    expect(shared[0]!.title).toBe('Orlune');
    expect(shared[0]!.text).toBe('txt');
    expect(!!shared[0]!.files).toBe(withFile);
    if (withFile) expect(shared[0]!.files![0]!.name).toBe('Orlune分享卡.png');
  });

  it('browser share with a data URL that does not decode: text only, success whatever happens', async () => {
    const shared: ShareData[] = [];
    vi.stubGlobal('navigator', {
      userAgent: navigator.userAgent,
      share: (d: ShareData) => {
        shared.push(d);
        return Promise.reject(Object.assign(new Error('x'), { name: 'AbortError' }));
      },
    });
    await expect(shareRoutine('data:image/png,%%', 't')).resolves.toBeUndefined();
    expect(shared).toEqual([{ title: 'Orlune', text: 't' }]);
  });

  it('no share facility: a link downloads the picture and is removed', async () => {
    const clicked: Array<{ href: string; download: string }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download });
    });
    await shareRoutine(PNG, 't');
    expect(clicked).toEqual([{ href: PNG, download: 'Orlune分享卡.png' }]);
    expect(document.querySelector('a[download]')).toBeNull();
  });
});

describe('share toasts', () => {
  it.each([
    [Object.assign(new Error('x'), { name: 'AbortError' }), '已取消分享'],
    [new Error('User Cancelled'), '已取消分享'],
    ['share CANCEL', '已取消分享'],
    [new Error('NativeBridge 未就绪'), '分享失败：NativeBridge 未就绪'],
    [{}, '分享失败：'],
  ])('%s → %s', (err, text) => {
    expect(shareFailureText(err)).toBe(text);
  });

  // The drawn card and the other toasts are checked in the browser (end-to-end).
  it('no picture → the text is copied', async () => {
    const toasts: string[] = [];

    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { userAgent: navigator.userAgent, clipboard: { writeText } });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    await shareInviteCard({ anonId: 'ABCD2345' }, (t) => toasts.push(t));
    expect(toasts).toEqual(['已复制分享文案']);
    expect(writeText).toHaveBeenCalledWith(shareText('ABCD2345'));
  });
});
