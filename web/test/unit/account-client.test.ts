import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Client = typeof import('../../src/account/client');
type SessionModule = typeof import('../../src/account/session');
type State = typeof import('../../src/core/state');

interface Seen {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: Record<string, unknown> | undefined;
}

type Reply = { status?: number; body?: unknown; text?: string; headers?: Record<string, string> } | Error | 'hang';

/**
 * A service stand-in: `route` answers each call by its name ("login", "sync", …). Every call
 * is recorded with its address, method, headers and body.
 */
function stubService(route: (call: string, seen: Seen) => Reply): Seen[] {
  const calls: Seen[] = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    const seen: Seen = {
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body ? (JSON.parse(init.body as string) as Record<string, unknown>) : undefined,
    };
    calls.push(seen);
    const call = url.replace(/^.*\/api\/mine\//, '').split('?')[0]!;
    const reply = route(call, seen);
    if (reply instanceof Error) return Promise.reject(reply);
    if (reply === 'hang')
      return new Promise((_, reject) =>
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    const text = reply.text ?? JSON.stringify(reply.body ?? { ok: true });
    return Promise.resolve(new Response(text, { status: reply.status ?? 200, headers: reply.headers }));
  });
  return calls;
}

let client: Client;
let session: SessionModule;
let state: State;

/** A fresh page: new module state over the same storage and key store. */
async function freshPage(anonId = 'GUEST234'): Promise<void> {
  vi.resetModules();
  state = await import('../../src/core/state');
  state.AppState.mine = { anonId, firstUseDate: 1, profile: null };
  session = await import('../../src/account/session');
  client = await import('../../src/account/client');
}

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  await freshPage();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('account routine', () => {
  it('GETs with the id in the query ("?" or "&") and POSTs JSON with x-anon-id', async () => {
    const calls = stubService(() => ({ body: { ok: true } }));
    await client.accountCall('sync');
    await client.accountCall('data?kind=tasks');
    await client.accountCall('rename', { anonId: 'GUEST234', username: 'mum' });
    await client.accountCall('login', { username: 'mum', password: 'abc123' });

    expect(calls.map((c) => [c.method, c.url.replace(/^.*\/api/, '/api')])).toEqual([
      ['GET', '/api/mine/sync?anonId=GUEST234'],
      ['GET', '/api/mine/data?kind=tasks&anonId=GUEST234'],
      ['POST', '/api/mine/rename'],
      ['POST', '/api/mine/login'],
    ]);
    expect(calls.every((c) => c.headers['X-Product'] === 'orlune')).toBe(true);
    expect(calls[0]!.headers['Content-Type']).toBeUndefined();
    expect(calls[2]!.headers['Content-Type']).toBe('application/json');
    expect(calls[2]!.headers['x-anon-id']).toBe('GUEST234');
    expect(calls[3]!.headers['x-anon-id']).toBeUndefined();
    expect(calls[2]!.body).toEqual({ anonId: 'GUEST234', username: 'mum' });
  });

  it('the id in the query is URL-encoded', () => {
    expect(client.accountPath('sync', 'A B&C')).toBe('/api/mine/sync?anonId=A%20B%26C');
  });

  it.each([
    ['200 with ok false is a success', { status: 200, body: { ok: false, x: 1 } }, { ok: true }],
    ['ok true with another status is a success', { status: 201, body: { ok: true } }, { ok: true }],
    [
      "a refusal carries the service's code and message",
      { status: 401, body: { ok: false, error: 'wrong password', message: '用户名或密码错误' } },
      { ok: false, status: 401, error: 'wrong password', message: '用户名或密码错误' },
    ],
    ['a refusal without a code gives the status', { status: 502, body: {} }, { ok: false, error: '502' }],
    [
      'an answer that is not JSON counts as no service',
      { status: 404, text: '<html>Not Found</html>' },
      { ok: false, error: 'network', message: '服务暂时不可用，请稍后重试' },
    ],
    [
      'a locked account says how long',
      { status: 429, body: { ok: false, error: 'too many attempts' }, headers: { 'Retry-After': '840' } },
      {
        ok: false,
        error: 'too many attempts',
        retryAfter: 840,
        message: '尝试次数过多，账号已暂时锁定，请 14 分钟后再试',
      },
    ],
    [
      'a busy service says how long',
      { status: 503, body: { ok: false, error: 'busy', message: '服务繁忙' }, headers: { 'Retry-After': '5' } },
      { ok: false, error: 'busy', message: '服务繁忙，请 5 秒后再试' },
    ],
  ] as const)('%s', async (_name, reply, expected) => {
    stubService(() => reply);
    expect(await client.accountCall('login', { username: 'mum', password: 'abc123' })).toMatchObject(expected);
  });

  it('a 429 outside sign-in is "too often", not a locked account', async () => {
    stubService(() => ({ status: 429, body: { ok: false, error: 'too many attempts' } }));
    const r = await client.accountCall('register', { anonId: 'GUEST234' });
    expect(r).toMatchObject({ ok: false, message: '操作过于频繁，请稍后再试' });
  });

  it('no service and a time-out each have their own message', async () => {
    stubService(() => new TypeError('Failed to fetch'));
    const down = await client.accountCall('sync');
    expect(down).toMatchObject({ ok: false, error: 'network', message: '无法连接服务，请检查网络后重试' });
    expect(down.ok ? '' : down.answer.msg).toContain('Failed to fetch');

    stubService(() => 'hang');
    const slow = await client.accountCall('sync', undefined, { timeoutMs: 20 });
    expect(slow).toMatchObject({ ok: false, error: 'timeout', message: '服务响应超时，请稍后重试' });
  });
});

describe('session token', () => {
  it('is taken from an answer, kept sealed in IndexedDB only, and sent for its id', async () => {
    const calls = stubService((call) =>
      call === 'login'
        ? { body: { ok: true, anonId: 'ACCT2345', sessionToken: 'tok-secret-1' } }
        : { body: { ok: true } },
    );
    await client.accountCall('login', { username: 'mum', password: 'abc123' });
    state.AppState.mine.anonId = 'ACCT2345';
    await client.accountCall('sync');
    expect(calls[1]!.headers.Authorization).toBe('Bearer tok-secret-1');
    // A call naming another id carries no token.
    await client.accountCall('rename', { anonId: 'OTHER234', username: 'x' });
    expect(calls[2]!.headers.Authorization).toBeUndefined();

    // Nowhere in local storage, and not in the key store in clear.
    const everything = Object.keys(localStorage)
      .map((k) => localStorage.getItem(k))
      .join('');
    expect(everything).not.toContain('tok-secret-1');
    const { readKeyStore } = await import('../../src/diet/catalogue/cache');
    const stored = await readKeyStore('st');
    expect(JSON.stringify(stored)).not.toContain('tok-secret-1');
    expect((stored as { c: string }).c.startsWith('C')).toBe(true);

    // The next page load finds it again.
    await freshPage('ACCT2345');
    stubService(() => ({ body: { ok: true } }));
    expect(await session.tokenFor('ACCT2345')).toBe('tok-secret-1');
  });

  it('a token in the X-Session-Token header replaces the old one', async () => {
    await session.saveSession({ anonId: 'GUEST234', token: 'old' });
    const calls = stubService(() => ({ body: { ok: true }, headers: { 'X-Session-Token': 'new' } }));
    await client.accountCall('change-password', { anonId: 'GUEST234', currentPwd: 'a', newPwd: 'b' });
    await client.accountCall('sync');
    expect(calls.map((c) => c.headers.Authorization)).toEqual(['Bearer old', 'Bearer new']);
  });

  it('a token the service calls expired is forgotten', async () => {
    await session.saveSession({ anonId: 'GUEST234', token: 'stale' });
    stubService(() => ({
      status: 401,
      body: { ok: false, error: 'session expired', message: '登录已失效，请重新登录' },
    }));
    const r = await client.accountCall('sync');
    expect(r).toMatchObject({ ok: false, message: '登录已失效，请重新登录' });
    await freshPage();
    expect(await session.tokenFor('GUEST234')).toBeNull();
  });

  it('without a device key the token lives in memory only', async () => {
    vi.stubGlobal('indexedDB', undefined);
    await freshPage();
    await session.saveSession({ anonId: 'GUEST234', token: 'mem' });
    expect(await session.tokenFor('GUEST234')).toBe('mem');
    expect(Object.values(localStorage).join('')).not.toContain('mem');
  });
});

describe('rules', () => {
  it.each([
    ['abc12', '密码至少 6 位'],
    ['  abc12  ', '密码至少 6 位'],
    ['abc123', null],
    ['  abc123  ', null],
    ['a1234567890123456789', null],
    ['a12345678901234567890', '密码最多 20 位'],
    ['abcdefgh', '密码需同时包含字母和数字'],
    ['12345678', '密码需同时包含字母和数字'],
    ['密码密码密码1', '密码需同时包含字母和数字'],
  ])('password %j → %s', (pwd, problem) => {
    expect(client.passwordProblem(pwd)).toBe(problem);
  });

  it.each([
    ['ab', '用户名至少 3 位'],
    ['  ab  ', '用户名至少 3 位'],
    ['妈妈们', null],
    ['mum', null],
  ])('user name %j → %s', (name, problem) => {
    expect(client.usernameProblem(name)).toBe(problem);
  });

  it.each([
    [{ error: 'username taken' }, '用户名已被占用'],
    [{ error: 'username already set' }, '该账号已设置，无法重复设置'],
    [{ error: 'wrong password' }, '密码错误'],
    [{ error: 'invalid body' }, '请求格式错误'],
    [{ error: 'odd' }, '操作失败：odd'],
    [{ error: '' }, '云端未就绪，请稍后重试'],
    [{ error: 'username taken', message: '服务的话' }, '服务的话'],
  ])('account error text %j → %s', (f, text) => {
    expect(client.accountErrorText(f)).toBe(text);
  });
});

describe('account operations', () => {
  const SYNC = {
    ok: true,
    numId: '100023',
    createdAt: 1765000000000,
    inviteCode: 'INV1',
    username: 'mum',
    wxNick: '',
    dyNick: '抖音昵称',
    wxBound: true,
    douyinBound: 'yes',
  };

  it('sign-in takes the account id, clears the bindings, then refreshes (register, sync)', async () => {
    state.AppState.mine.wxBound = true;
    state.AppState.mine.wxNick = 'kept';
    const calls = stubService((call) => {
      if (call === 'login') return { body: { ok: true, anonId: 'ACCT2345', sessionToken: 't1' } };
      if (call === 'register') return { body: { ok: true, sessionToken: 't2' } };
      return { body: SYNC };
    });
    const r = await client.signIn('  mum ', ' abc123 ');
    expect(r.ok).toBe(true);
    expect(calls.map((c) => c.url.replace(/^.*\/api\/mine\//, ''))).toEqual([
      'login',
      'register',
      'sync?anonId=ACCT2345',
    ]);
    expect(calls[0]!.body).toEqual({ username: 'mum', password: 'abc123' });
    expect(calls[1]!.body).toMatchObject({ anonId: 'ACCT2345', product: 'orlune', platform: 'web' });
    expect(calls[1]!.headers.Authorization).toBe('Bearer t1');
    expect(calls[2]!.headers.Authorization).toBe('Bearer t2');
    const stored = JSON.parse(localStorage.getItem('orlune_mine_v1')!);
    expect(stored).toMatchObject({
      anonId: 'ACCT2345',
      numId: '100023',
      inviteCode: 'INV1',
      username: 'mum',
      wxNick: 'kept', // an empty nick does not replace one
      dyNick: '抖音昵称',
      createdAt: 1765000000000,
      wxBound: true,
      dyBound: false, // not a boolean in the answer: the cleared value stays
    });
  });

  it.each([
    ['empty fields', '  ', 'abc123', '请输入用户名和密码', 0],
    ['no id in the answer', 'mum', 'abc123', '登录失败', 1],
  ])('sign-in refused: %s', async (_n, name, pwd, message, callCount) => {
    const calls = stubService(() => ({ body: { ok: true } }));
    const r = await client.signIn(name, pwd);
    expect(r).toMatchObject({ ok: false, message });
    expect(calls).toHaveLength(callCount);
    expect(state.AppState.mine.anonId).toBe('GUEST234');
  });

  it('a failed refresh leaves the sign-in standing and the record as the login left it', async () => {
    stubService((call) =>
      call === 'login' ? { body: { ok: true, anonId: 'ACCT2345', username: 'mum' } } : new TypeError('down'),
    );
    expect((await client.signIn('mum', 'abc123')).ok).toBe(true);
    expect(state.AppState.mine).toMatchObject({ anonId: 'ACCT2345', username: 'mum', wxBound: false });
  });

  it('register announces a new device first, then binds, and stores the trimmed name', async () => {
    const calls = stubService((call) =>
      call === 'register' ? { body: { ok: true, sessionToken: 'g1' } } : { body: { ok: true } },
    );
    const r = await client.registerAccount(' mum ', ' abc123 ');
    expect(r.ok).toBe(true);
    expect(calls.map((c) => c.url.replace(/^.*\/api\/mine\//, ''))).toEqual(['register', 'bind']);
    expect(calls[1]!.body).toEqual({ anonId: 'GUEST234', username: 'mum', password: 'abc123' });
    expect(calls[1]!.headers.Authorization).toBe('Bearer g1');
    expect(JSON.parse(localStorage.getItem('orlune_mine_v1')!).username).toBe('mum');
  });

  it('register with an id the service already knows starts over with a fresh id', async () => {
    const calls = stubService((call, seen) => {
      if (call === 'register')
        return seen.body!.anonId === 'GUEST234'
          ? { status: 409, body: { ok: false, error: 'id taken' } }
          : { body: { ok: true, sessionToken: 'g2' } };
      return { body: { ok: true } };
    });
    expect((await client.registerAccount('mum', 'abc123')).ok).toBe(true);
    const fresh = state.AppState.mine.anonId;
    expect(fresh).not.toBe('GUEST234');
    expect(fresh).toMatch(/^[A-HJ-NP-Z2-9]{8}$/);
    expect(calls.map((c) => c.body!.anonId)).toEqual(['GUEST234', fresh, fresh]);
  });

  it.each([
    ['ab', 'abc123', '用户名至少 3 位'],
    ['mum', 'abcdef', '密码需同时包含字母和数字'],
  ])('register refuses %j / %j before any call', async (name, pwd, message) => {
    const calls = stubService(() => ({ body: { ok: true } }));
    expect(await client.registerAccount(name, pwd)).toMatchObject({ ok: false, message });
    expect(calls).toHaveLength(0);
  });

  it('a refused bind keeps the record unnamed', async () => {
    stubService((call) =>
      call === 'bind'
        ? { status: 409, body: { ok: false, error: 'username taken', message: '用户名已被占用' } }
        : { body: { ok: true, sessionToken: 'g1' } },
    );
    expect(await client.registerAccount('mum', 'abc123')).toMatchObject({ ok: false, message: '用户名已被占用' });
    expect(state.AppState.mine.username).toBeUndefined();
  });

  it('sign-out gives a new guest id, forgets the token and revokes it with the old one', async () => {
    Object.assign(state.AppState.mine, {
      anonId: 'ACCT2345',
      username: 'mum',
      numId: '100023',
      inviteCode: 'INV1',
      wxBound: true,
      dyBound: true,
      wxNick: 'nick',
    });
    await session.saveSession({ anonId: 'ACCT2345', token: 'tok' });
    const calls = stubService(() => ({ body: { ok: true } }));
    await client.signOut();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.url).toMatch(/\/api\/mine\/logout$/);
    expect(calls[0]!.headers.Authorization).toBe('Bearer tok');
    const m = JSON.parse(localStorage.getItem('orlune_mine_v1')!);
    expect(m).toMatchObject({
      username: '',
      numId: null,
      inviteCode: null,
      wxBound: false,
      dyBound: false,
      wxOptOut: true,
    });
    expect(m.anonId).not.toBe('ACCT2345');
    expect(m.wxNick).toBeUndefined();
    expect(await session.tokenFor('ACCT2345')).toBeNull();
  });

  it.each([
    [1700000000, 1700000000000],
    [1765000000000, 1765000000000],
    ['1700000000', 1700000000000],
    ['2025-12-06T00:00:00Z', Date.parse('2025-12-06T00:00:00Z')],
    ['soon', undefined],
    [null, undefined],
  ])('createdAt %j → %s ms', (v, ms) => {
    expect(client.createdAtMs(v)).toBe(ms);
  });
});
