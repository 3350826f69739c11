import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  base64ToBytes,
  bytesToBase64,
  decodeEntry,
  encodeEntry,
  prepareDeviceKey,
} from '../../src/diet/catalogue/cache';

type CatalogueModule = typeof import('../../src/diet/catalogue/catalogue') &
  typeof import('../../src/diet/catalogue/snapshot') &
  typeof import('../../src/diet/catalogue/lookup');

const RECIPES = [
  {
    id: 'a1',
    name: '小米粥',
    meal: 'breakfast',
    stage: ['6-12'],
    tags: ['谷物'],
    allergy: [],
    ingredients: ['小米'],
    steps: ['煮'],
  },
  { id: 'a2', name: '蒸鱼', meal: 'dinner', stage: '6-12,12-15', steps: '蒸十分钟', ingredients: ['鲈鱼', 7] },
  { id: 3, name: 300, meal: 'dinner', tags: null, image: 5 },
  'not a record',
  { name: '没有编号' },
];
const INGREDIENTS = [{ name: '鸡蛋', alias: ['鸡子'] }, { id: 'fish', name: '鲈鱼' }, 42];
const NUTRIENTS = { 鸡蛋: { kcal: 139, p: 13.1, f: 8.6, c: 2.4 } };

interface Call {
  url: string;
  headers: Record<string, string>;
}

/** A service answering the three catalogue requests; `answers` may replace any answer text. */
function stubService(answers: Partial<Record<'recipes' | 'nutrients' | 'ingredients', string | Error>> = {}): Call[] {
  const calls: Call[] = [];
  const bodies = {
    recipes: JSON.stringify({ ok: true, list: RECIPES }),
    nutrients: JSON.stringify({ ok: true, data: NUTRIENTS }),
    ingredients: JSON.stringify({ ok: true, list: INGREDIENTS }),
    ...answers,
  };
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, headers: { ...(init.headers as Record<string, string>) } });
    const kind = (['recipes', 'nutrients', 'ingredients'] as const).find((k) => url.includes('/api/' + k))!;
    const body = bodies[kind];
    if (body instanceof Error) throw body;
    return new Response(body, { status: 200 });
  });
  return calls;
}

/** A fresh page load: new module state, same storage and key store. */
async function freshCatalogue(anonId = 'ABCD2345'): Promise<CatalogueModule> {
  vi.resetModules();
  const { AppState } = await import('../../src/core/state');
  AppState.mine = { anonId, firstUseDate: 1, profile: null };
  return {
    ...(await import('../../src/diet/catalogue/catalogue')),
    ...(await import('../../src/diet/catalogue/snapshot')),
    ...(await import('../../src/diet/catalogue/lookup')),
  };
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('cache entry forms', () => {
  it('base64 matches the standard encoding, also across conversion chunks', () => {
    const bytes = Uint8Array.from({ length: 70_001 }, (_, i) => (i * 37) % 256);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(Buffer.compare(base64ToBytes(text), bytes)).toBe(0);
  });

  it('"C": IV, ciphertext and tag in base64, read back with the same key only', async () => {
    const key = await prepareDeviceKey();
    expect(key).not.toBeNull();
    expect(key!.extractable).toBe(false);
    expect(key!.algorithm).toMatchObject({ name: 'AES-GCM', length: 256 });
    const record = { ts: 1, list: [{ id: 'x', name: '蛋羹' }] };
    const text = await encodeEntry(record, key);
    expect(text[0]).toBe('C');
    expect(text).not.toContain('蛋羹');
    // 12-byte IV + UTF-8 JSON + 16-byte tag.
    expect(base64ToBytes(text.slice(1)).length).toBe(12 + new TextEncoder().encode(JSON.stringify(record)).length + 16);
    expect(await decodeEntry(text, key)).toEqual(record);

    const otherKey = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    const flipped = 'C' + bytesToBase64(base64ToBytes(text.slice(1)).map((b, i) => (i === 20 ? b ^ 1 : b)));
    for (const bad of [
      [text, otherKey], // foreign entry, or the key was replaced
      [flipped, key], // corrupt
      ['C!!not base64!!', key],
      ['CAAAA', key], // too short for an IV
      ['P' + JSON.stringify(record), key], // the clear form is never read
      [null, key],
      [text, null],
    ] as const) {
      expect(await decodeEntry(bad[0], bad[1])).toBeUndefined();
    }
  });

  it('"P" is written without a key', async () => {
    expect(await encodeEntry({ ts: 2, data: {} }, null)).toBe('P{"ts":2,"data":{}}');
  });

  it('the device key is kept in the key store and found again', async () => {
    const first = await prepareDeviceKey();
    const again = await prepareDeviceKey();
    const text = await encodeEntry({ n: 1 }, first);
    expect(await decodeEntry(text, again)).toEqual({ n: 1 });

    // A lost key store means a new key: old entries no longer read.
    globalThis.indexedDB = new IDBFactory();
    const fresh = await prepareDeviceKey();
    expect(await decodeEntry(text, fresh)).toBeUndefined();
  });

  it('without IndexedDB there is no key', async () => {
    vi.stubGlobal('indexedDB', undefined);
    expect(await prepareDeviceKey()).toBeNull();
  });
});

describe('catalogue download and cache', () => {
  it('downloads the three catalogues with their headers and repairs the records it can use', async () => {
    const calls = stubService();
    const cat = await freshCatalogue();
    await cat.startCatalogueCache();
    expect(await cat.ensureRecipes()).toBe(true);
    cat.downloadCatalogues();
    await vi.waitFor(() => expect(cat.ingredientsLoaded() && cat.nutrientsLoaded()).toBe(true));

    const byKind = (k: string) => calls.filter((c) => c.url.includes(k));
    expect(byKind('/api/recipes?product=orlune')[0]!.headers).toEqual({
      'X-Product': 'orlune',
      'x-anon-id': 'ABCD2345',
    });
    expect(byKind('/api/nutrients?product=orlune')[0]!.headers).toEqual({ 'X-Product': 'orlune' });
    expect(byKind('/api/ingredients?product=orlune')[0]!.headers).toEqual({ 'X-Product': 'orlune' });

    const list = cat.recipeList();
    expect(list.map((r) => r.id)).toEqual(['a1', 'a2', '3']);
    expect(list[1]).toMatchObject({
      stage: ['6-12', '12-15'],
      steps: ['蒸十分钟'],
      tags: [],
      allergy: [],
      ingredients: ['鲈鱼', '7'],
    });
    expect(list[2]).toMatchObject({ name: '300', tags: [], steps: [], image: '5' });
    expect(cat.recipeById('a2')?.name).toBe('蒸鱼');
    expect(cat.recipeById('zz')).toBeUndefined();
    expect(cat.ingredientList().map((i) => i.id)).toEqual(['鸡蛋', 'fish']);
    expect(cat.nutrientTable()).toEqual(NUTRIENTS);

    // The cache writes run in the background, in any order.
    for (const key of ['orlune_recipes_v3', 'orlune_nutrients_v3', 'orlune_ingredients_v3'])
      await vi.waitFor(() => expect(localStorage.getItem(key)?.[0]).toBe('C'));
  });

  it('sends no anonymous id when it is empty', async () => {
    const calls = stubService();
    const cat = await freshCatalogue('');
    await cat.ensureRecipes();
    expect(calls[0]!.headers).toEqual({ 'X-Product': 'orlune' });
  });

  it('the next start without the service reads the three catalogues from the cache', async () => {
    stubService();
    const online = await freshCatalogue();
    await online.startCatalogueCache();
    online.downloadCatalogues();
    // The three cache writes run in the background and may end in any order.
    await vi.waitFor(() => expect(localStorage.getItem('orlune_recipes_v3')?.[0]).toBe('C'));
    await vi.waitFor(() => expect(localStorage.getItem('orlune_ingredients_v3')?.[0]).toBe('C'));
    await vi.waitFor(() => expect(localStorage.getItem('orlune_nutrients_v3')?.[0]).toBe('C'));

    stubService({ recipes: new Error('offline'), nutrients: new Error('offline'), ingredients: new Error('offline') });
    const offline = await freshCatalogue();
    expect(offline.recipesLoaded()).toBe(false);
    await offline.startCatalogueCache();
    expect(offline.recipeList().map((r) => r.id)).toEqual(['a1', 'a2', '3']);
    expect(offline.ingredientList()).toHaveLength(2);
    expect(offline.nutrientTable()).toEqual(NUTRIENTS);
    expect(await offline.ensureRecipes()).toBe(true);
  });

  it('a cache read that ends after a successful download leaves the downloaded list', async () => {
    const key = await prepareDeviceKey();
    localStorage.setItem(
      'orlune_recipes_v3',
      await encodeEntry({ ts: 1, list: [{ id: 'old', name: '旧菜', meal: 'breakfast' }] }, key),
    );
    stubService();
    const cat = await freshCatalogue();
    await cat.ensureRecipes();
    const downloaded = cat.recipeList();
    await cat.startCatalogueCache();
    expect(cat.recipeList()).toBe(downloaded);
    expect(downloaded.map((r) => r.id)).toEqual(['a1', 'a2', '3']);
  });

  it.each([
    ['an empty list', async (key: CryptoKey | null) => encodeEntry({ ts: 1, list: [] }, key)],
    ['the clear form', async () => 'P' + JSON.stringify({ ts: 1, list: RECIPES })],
    ['a list of the wrong type', async (key: CryptoKey | null) => encodeEntry({ ts: 1, list: 'x' }, key)],
    ['text that is not an entry', async () => 'garbage'],
  ])('a cached recipe entry holding %s counts as no cache', async (_name, make) => {
    const key = await prepareDeviceKey();
    localStorage.setItem('orlune_recipes_v3', await make(key));
    stubService({ recipes: new Error('offline') });
    const cat = await freshCatalogue();
    await cat.startCatalogueCache();
    expect(cat.recipesLoaded()).toBe(false);
    expect(await cat.ensureRecipes()).toBe(false);
    expect(localStorage.getItem('orlune_recipes_v3')).not.toBeNull();
  });

  it.each([
    ['ok false', JSON.stringify({ ok: false, list: RECIPES })],
    ['a list that is not a list', JSON.stringify({ ok: true, list: { a: 1 } })],
    ['an error page', '<html>502</html>'],
    ['no answer', new Error('network')],
  ])('a recipe answer with %s changes nothing', async (_name, body) => {
    stubService({ recipes: body });
    const cat = await freshCatalogue();
    expect(await cat.ensureRecipes()).toBe(false);
    expect(cat.recipeList()).toEqual([]);
    expect(localStorage.getItem('orlune_recipes_v3')).toBeNull();
  });

  it('a download is in use at once even when IndexedDB never answers, and is not cached without the key', async () => {
    // An IndexedDB whose open request never fires a single event, as in some private modes.
    const opened: unknown[] = [];
    globalThis.indexedDB = {
      open: () => {
        const req = {};
        opened.push(req);
        return req;
      },
    } as unknown as IDBFactory;
    stubService();
    const cat = await freshCatalogue();
    void cat.startCatalogueCache();
    const hung = new Promise<'never settled'>((resolve) => setTimeout(() => resolve('never settled'), 2000));
    expect(await Promise.race([cat.ensureRecipes(), hung])).toBe(true);
    expect(cat.recipeList().map((r) => r.id)).toEqual(['a1', 'a2', '3']);
    expect(opened).toHaveLength(1);
    expect(localStorage.getItem('orlune_recipes_v3')).toBeNull();
  });

  it('an accepted empty list is loaded but not worth a second download on opening the tab', async () => {
    const calls = stubService({ recipes: JSON.stringify({ ok: true, list: [] }) });
    const cat = await freshCatalogue();
    expect(await cat.ensureRecipes()).toBe(true);
    expect(await cat.ensureRecipes()).toBe(true);
    expect(calls).toHaveLength(1);
  });

  it('a catalogue too large for storage stays usable in memory, without a message', async () => {
    stubService();
    const cat = await freshCatalogue();
    const toast = vi.fn();
    (await import('../../src/core/storage')).setWriteFailureHandler(toast);
    const refused = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await cat.startCatalogueCache();
    expect(await cat.ensureRecipes()).toBe(true);
    await vi.waitFor(() => expect(refused).toHaveBeenCalledWith('orlune_recipes_v3', expect.stringMatching(/^C/)));
    expect(cat.recipeList()).toHaveLength(3);
    expect(toast).not.toHaveBeenCalled();
  });
});
