import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type OAuth = typeof import('../../src/account/oauth');
let oauth: OAuth;
let calls: string[];

beforeEach(async () => {
  vi.resetModules();
  const state = await import('../../src/core/state');
  state.AppState.mine = { anonId: 'GUEST234', firstUseDate: 1, profile: null };
  oauth = await import('../../src/account/oauth');
  calls = [];
  vi.stubGlobal('fetch', (url: string) => {
    calls.push(url);
    return Promise.resolve(new Response(JSON.stringify({ ok: false, error: 'code invalid' }), { status: 400 }));
  });
  history.replaceState(null, '', '/');
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.querySelectorAll('.toast').forEach((t) => t.remove());
});

const toasts = () => Array.from(document.querySelectorAll('.toast'), (t) => t.textContent);

describe('sign-in states', () => {
  it.each([
    ['the stored state, a minute old', { s: 'abc', t: 0 }, 'abc', 60_000, true],
    ['just under 10 minutes', { s: 'abc', t: 0 }, 'abc', 599_999, true],
    ['10 minutes', { s: 'abc', t: 0 }, 'abc', 600_000, false],
    ['11 minutes', { s: 'abc', t: 0 }, 'abc', 660_000, false],
    ['another state', { s: 'abc', t: 0 }, 'abd', 1000, false],
    ['nothing stored', null, 'abc', 1000, false],
    ['nothing returned', { s: 'abc', t: 0 }, null, 1000, false],
  ] as const)('%s', (_n, stored, returned, now, ok) => {
    expect(oauth.stateAccepted(stored, returned, now)).toBe(ok);
  });

  it('a state is random base-36 text ending in the time, with the Douyin prefixes', () => {
    const now = 1765000000000;
    const a = oauth.newStateText('', now);
    expect(a).toMatch(new RegExp(`^[0-9a-z]+${now.toString(36)}$`));
    expect(a).not.toBe(oauth.newStateText('', now));
    expect(oauth.newStateText('login.f.', now)).toMatch(/^login\.f\.[0-9a-z]+$/);
  });

  it('a stored state is taken once; unreadable ones read as none', () => {
    localStorage.setItem('orlune_wxweb_state', JSON.stringify({ s: 'x', t: 5 }));
    expect(oauth.takeStoredState('orlune_wxweb_state')).toEqual({ s: 'x', t: 5 });
    expect(oauth.takeStoredState('orlune_wxweb_state')).toBeNull();
    localStorage.setItem('orlune_wxweb_state', '{broken');
    expect(oauth.takeStoredState('orlune_wxweb_state')).toBeNull();
    expect(localStorage.getItem('orlune_wxweb_state')).toBeNull();
  });

  it.each([
    [1280, 800, 1],
    [456, 800, 0.5],
    [455, 800, 0.49875],
    [1280, 442, 0.5],
  ])('the Douyin frame in a %i × %i window is scaled by %f', (w, h, s) => {
    expect(oauth.douyinFrameScale(w, h)).toBeCloseTo(s, 5);
  });

  it('the Douyin authorization address carries every value encoded', () => {
    const u = new URL(oauth.douyinAuthAddress('login.a b'));
    expect(u.origin + u.pathname).toBe('https://open.douyin.com/platform/oauth/connect/');
    expect(Object.fromEntries(u.searchParams)).toEqual({
      client_key: oauth.OAUTH_SETTINGS.douyinClientKey,
      response_type: 'code',
      scope: 'user_info',
      redirect_uri: location.origin + '/api/douyin/callback',
      state: 'login.a b',
    });
  });
});

describe('returns at page start', () => {
  it('a WeChat return is taken only with the stored state, and the address is cleaned either way', async () => {
    localStorage.setItem('orlune_wxweb_state', JSON.stringify({ s: 'good', t: 1000 }));
    history.replaceState(null, '', '/?code=C1&state=good&keep=1');
    const outcome = oauth.takeSignInReturn(2000);
    expect(outcome).not.toBeNull();
    expect(await outcome).toBe(false); // the stand-in service refuses the code
    expect(calls).toEqual([expect.stringMatching(/\/api\/mine\/wx-web-login$/)]);
    expect(location.search).toBe('?keep=1');

    // Again with the same address: the state is gone.
    history.replaceState(null, '', '/?code=C1&state=good');
    expect(oauth.takeSignInReturn(3000)).toBeNull();
    expect(calls).toHaveLength(1);
    expect(location.search).toBe('');
  });

  it.each([
    ['WeChat sign-in never used here', { wxEverLogin: false }],
    ['WeChat sign-in turned off', { wxEverLogin: true, wxOptOut: true }],
  ])('a mini program code is dropped when %s', async (_n, flags) => {
    const { AppState } = await import('../../src/core/state');
    Object.assign(AppState.mine, flags);
    history.replaceState(null, '', '/?wxCode=W1');
    expect(oauth.takeSignInReturn()).toBeNull();
    expect(calls).toEqual([]);
    expect(location.search).toBe('');
  });

  it('a stale Douyin return is ignored and its state removed', () => {
    localStorage.setItem('orlune_dyweb_state', JSON.stringify({ s: 'login.x', t: 0 }));
    history.replaceState(null, '', '/?dy_code=D1&dy_state=login.x');
    expect(oauth.takeSignInReturn(11 * 60_000)).toBeNull();
    expect(localStorage.getItem('orlune_dyweb_state')).toBeNull();
    expect(calls).toEqual([]);
  });
});

describe('messages of the Douyin return page', () => {
  const origin = () => location.origin;

  it('messages from other origins, that are not records, or of another type change nothing', async () => {
    for (const ev of [
      { origin: 'https://evil.example', data: { type: 'orlune-douyin-code', code: 'c', state: 's' } },
      { origin: origin(), data: 'orlune-douyin-code' },
      { origin: origin(), data: { type: 'something-else', code: 'c' } },
    ])
      await oauth.onDouyinMessage(ev);
    expect(calls).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  it('a code without the state this page holds is refused', async () => {
    await oauth.onDouyinMessage({
      origin: origin(),
      data: { type: 'orlune-douyin-code', code: 'c', state: 'login.f.x' },
    });
    expect(calls).toEqual([]);
    expect(toasts()).toEqual(['登录校验失败，请重新发起抖音登录']);
  });

  it.each([
    ['no_code', '抖音授权未完成，请重试'],
    ['access_denied', '抖音授权失败：access_denied'],
  ])('an error %s is told', async (error, text) => {
    await oauth.onDouyinMessage({ origin: origin(), data: { type: 'orlune-douyin-error', error } });
    expect(toasts()).toEqual([text]);
  });
});
