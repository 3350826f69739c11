import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CATALOGUE_DIR, readSnapshot, snapshotModule } from '../../tools/catalogueSnapshot';
import { emptyListText } from '../../src/diet/catalogue/emptyTexts';
import { emptyFacets } from '../../src/diet/engine/engine';
import { generationNotice } from '../../src/diet/menu/menu';

const SNAPSHOT = {
  recipes: { list: [{ id: 's1', name: '随包菜', meal: 'breakfast' }] },
  nutrients: { data: { 随包米: { kcal: 1 } } },
  ingredients: { list: [{ name: '随包米' }] },
};
const SERVED = {
  recipes: { ok: true, list: [{ id: 'd1', name: '下载菜', meal: 'breakfast' }] },
  nutrients: { ok: true, data: { 下载米: { kcal: 2 } } },
  ingredients: { ok: true, list: [{ name: '下载米' }] },
};
type Kind = keyof typeof SERVED;
const KINDS = ['recipes', 'nutrients', 'ingredients'] as const;
const CACHE_KEYS = ['orlune_recipes_v3', 'orlune_nutrients_v3', 'orlune_ingredients_v3'];

/**
 * The service: answering, refusing (offline), or holding every request until `release` is
 * called. Counts requests per catalogue.
 */
function service(mode: 'online' | 'offline' | 'held') {
  const calls: Record<Kind, number> = { recipes: 0, nutrients: 0, ingredients: 0 };
  const held: Array<() => void> = [];
  vi.stubGlobal('fetch', async (url: string) => {
    const kind = KINDS.find((k) => url.includes('/api/' + k))!;
    calls[kind]++;
    if (mode === 'offline') throw new TypeError('Failed to fetch');
    if (mode === 'held') await new Promise<void>((resolve) => held.push(resolve));
    return new Response(JSON.stringify(SERVED[kind]));
  });
  return { calls, release: () => held.splice(0).forEach((go) => go()) };
}

/** A fresh page load over the same storage and key store, with the snapshot file given. */
async function freshStart(snapshot: () => Promise<unknown>) {
  vi.resetModules();
  const catalogue = await import('../../src/diet/catalogue/catalogue');
  const snap = await import('../../src/diet/catalogue/snapshot');
  const loads = vi.fn(snapshot);
  snap.setSnapshotLoader(loads as never);
  void catalogue.startCatalogueCache();
  catalogue.downloadCatalogues();
  return { catalogue, snap, loads };
}

const names = (c: typeof import('../../src/diet/catalogue/catalogue')) => [
  c.recipeList().map((r) => r.name),
  Object.keys(c.nutrientTable()),
  c.ingredientList().map((i) => i.name),
];

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the snapshot build step', () => {
  it('takes the records the service serves, from the same files', () => {
    const records = readSnapshot();
    const file = (name: string) => JSON.parse(readFileSync(join(DEFAULT_CATALOGUE_DIR, name), 'utf8'));
    expect(records.recipes.list).toEqual(file('recipes.json'));
    expect(records.nutrients.data).toEqual(file('nutrients.json'));
    expect(records.ingredients.list).toEqual(file('ingredients.json'));
    // The module parses back to the same records.
    const text = snapshotModule(records);
    const json = JSON.parse(/^export default JSON\.parse\((.*)\);\n$/s.exec(text)![1]!) as string;
    expect(JSON.parse(json)).toEqual(records);
  });

  it.each([
    ['a missing file', { recipes: null }, /cannot read .*recipes\.json/],
    ['a file that is not JSON', { ingredients: '[{"name": ' }, /ingredients\.json is not JSON/],
    ['an empty recipe list', { recipes: '[]' }, /recipes\.json must be a non-empty list of records/],
    [
      'a list with a text in it',
      { ingredients: '[{"name":"米"}, "米"]' },
      /ingredients\.json must be a non-empty list/,
    ],
    ['a nutrient list instead of a table', { nutrients: '[{"kcal":1}]' }, /nutrients\.json must map food names/],
  ])('fails the build on %s, naming the file', (_name, files: Record<string, string | null>, message) => {
    const dir = mkdtempSync(join(tmpdir(), 'orlune-snapshot-'));
    const good = { recipes: '[{"id":"a"}]', nutrients: '{"米":{"kcal":1}}', ingredients: '[{"name":"米"}]' };
    for (const [kind, text] of Object.entries({ ...good, ...files })) {
      if (text !== null) writeFileSync(join(dir, kind + '.json'), text);
    }
    expect(() => readSnapshot(dir)).toThrow(message);
  });
});

describe('catalogues from the shipped snapshot', () => {
  it('a first start offline draws all three catalogues from the snapshot and caches none of them', async () => {
    const { calls } = service('offline');
    const { catalogue, snap, loads } = await freshStart(async () => SNAPSHOT);
    await snap.ensureCatalogues();
    expect(names(catalogue)).toEqual([['随包菜'], ['随包米'], ['随包米']]);
    expect(loads).toHaveBeenCalledTimes(1);
    expect(calls.nutrients).toBe(1);
    for (const key of CACHE_KEYS) expect(localStorage.getItem(key)).toBeNull();
  });

  it('the file shipped with the build is the service catalogue', async () => {
    service('offline');
    const { catalogue, snap } = await freshStart(async () => SNAPSHOT);
    snap.setSnapshotLoader(); // the real file of the build
    await snap.ensureCatalogues();
    const records = readSnapshot();
    expect(catalogue.recipeList()).toHaveLength(records.recipes.list.length);
    expect(Object.keys(catalogue.nutrientTable())).toEqual(Object.keys(records.nutrients.data));
    expect(catalogue.ingredientList()).toHaveLength(records.ingredients.list.length);
  });

  it('is not loaded when the service or the cache answers', async () => {
    service('online');
    const online = await freshStart(async () => SNAPSHOT);
    await online.snap.ensureCatalogues();
    expect(names(online.catalogue)).toEqual([['下载菜'], ['下载米'], ['下载米']]);
    for (const key of CACHE_KEYS) await vi.waitFor(() => expect(localStorage.getItem(key)?.[0]).toBe('C'));

    service('offline');
    const cached = await freshStart(async () => SNAPSHOT);
    await cached.snap.ensureCatalogues();
    expect(names(cached.catalogue)).toEqual([['下载菜'], ['下载米'], ['下载米']]);
    expect(online.loads).not.toHaveBeenCalled();
    expect(cached.loads).not.toHaveBeenCalled();
  });

  it('fills only what is missing, and never writes over the cache', async () => {
    service('online');
    await (await freshStart(async () => SNAPSHOT)).snap.ensureCatalogues();
    for (const key of CACHE_KEYS) await vi.waitFor(() => expect(localStorage.getItem(key)?.[0]).toBe('C'));
    const cachedRecipes = localStorage.getItem('orlune_recipes_v3');
    localStorage.removeItem('orlune_nutrients_v3');

    service('offline');
    const { catalogue, snap } = await freshStart(async () => SNAPSHOT);
    await snap.ensureCatalogues();
    expect(names(catalogue)).toEqual([['下载菜'], ['随包米'], ['下载米']]);
    expect(localStorage.getItem('orlune_recipes_v3')).toBe(cachedRecipes);
    expect(localStorage.getItem('orlune_nutrients_v3')).toBeNull();
  });

  it('a service that does not answer in time: the snapshot first, the download replaces it and is drawn again', async () => {
    const { release } = service('held');
    const { catalogue, snap } = await freshStart(async () => SNAPSHOT);
    const redraw = vi.fn();
    await snap.ensureCatalogues(redraw, 20);
    expect(names(catalogue)).toEqual([['随包菜'], ['随包米'], ['随包米']]);
    expect(redraw).not.toHaveBeenCalled();

    release();
    await vi.waitFor(() => expect(redraw).toHaveBeenCalledTimes(1));
    expect(names(catalogue)).toEqual([['下载菜'], ['下载米'], ['下载米']]);
    await vi.waitFor(() => expect(localStorage.getItem('orlune_recipes_v3')?.[0]).toBe('C'));
  });

  it('offline since start-up: the file loads while the service is asked again, and a download that then answers wins', async () => {
    service('offline');
    const { catalogue, snap, loads } = await freshStart(async () => SNAPSHOT);
    await catalogue.catalogueSettled('recipes');
    expect(catalogue.catalogueUnanswered('recipes')).toBe(true);

    const { release, calls } = service('held');
    const opening = snap.ensureCatalogues();
    await vi.waitFor(() => expect(calls.recipes).toBe(1));
    expect(loads).toHaveBeenCalledTimes(1); // before the download has ended
    release();
    await opening;
    expect(names(catalogue)[0]).toEqual(['下载菜']);
    expect(loads).toHaveBeenCalledTimes(1);
  });

  it('a start-up download still running: the file waits for its end', async () => {
    const { release } = service('held');
    const { catalogue, snap, loads } = await freshStart(async () => SNAPSHOT);
    await new Promise((resolve) => setTimeout(resolve, 20)); // the cache read has ended, the download not
    expect(catalogue.catalogueUnanswered('recipes')).toBe(false);
    const opening = snap.ensureCatalogues();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(loads).not.toHaveBeenCalled();
    release();
    await opening;
    expect(loads).not.toHaveBeenCalled();
    expect(names(catalogue)[0]).toEqual(['下载菜']);
  });

  it('a snapshot file that cannot be loaded leaves the catalogues empty and is asked for again', async () => {
    service('offline');
    const { catalogue, snap, loads } = await freshStart(() => Promise.reject(new TypeError('import failed')));
    await snap.ensureCatalogues();
    expect(catalogue.recipesLoaded() || catalogue.nutrientsLoaded() || catalogue.ingredientsLoaded()).toBe(false);
    loads.mockImplementation(async () => SNAPSHOT);
    await snap.ensureCatalogues();
    expect(names(catalogue)).toEqual([['随包菜'], ['随包米'], ['随包米']]);
    expect(loads).toHaveBeenCalledTimes(2);
  });

  it('a snapshot record of the wrong shape is not applied', async () => {
    service('offline');
    const { catalogue, snap } = await freshStart(async () => ({ ...SNAPSHOT, recipes: { list: [] }, nutrients: 'x' }));
    await snap.ensureCatalogues();
    expect([catalogue.recipesLoaded(), catalogue.nutrientsLoaded(), catalogue.ingredientsLoaded()]).toEqual([
      false,
      false,
      true,
    ]);
  });
});

describe('texts of an empty diet tab', () => {
  const filter = (search: string, chips: string[] = []) => {
    const facets = emptyFacets();
    for (const v of chips) facets['主材'].add(v);
    return { search, facets };
  };

  it.each([
    [false, filter('虾'), '菜谱还没下载下来，联网后再打开「食谱」页试试'],
    [true, filter(' 虾 '), '没找到和「虾」有关的早餐菜，换个词试试'],
    [true, filter('虾', ['水产']), '没找到和「虾」有关的早餐菜，换个词或清除筛选试试'],
    [true, filter('  ', ['水产']), '没有符合筛选条件的早餐菜，点「清除筛选」试试'],
    [true, filter(''), '该阶段暂无早餐菜'],
  ])('manual list, catalogue loaded %s', (loaded, f, text) => {
    expect(emptyListText(loaded, f, '早餐')).toBe(text);
  });

  it.each([
    [[], true, true, null],
    [['breakfast', 'dinner'], false, false, '菜谱还没下载下来，生成不了整周：联网后再打开「食谱」页试试'],
    [['breakfast', 'dinner'], true, true, '没有符合筛选条件的早餐和正餐菜，本周食谱没有改动，先「清除筛选」再生成'],
    [['dinner'], true, true, '已生成整周早餐；没有符合筛选条件的正餐菜，正餐保持原样，先「清除筛选」再生成'],
    [['dinner'], true, false, '已生成整周早餐；该阶段暂无正餐菜，正餐保持原样'],
  ] as const)('whole-week generation with empty pools %j', (meals, loaded, filtered, text) => {
    expect(generationNotice(meals, loaded, filtered)).toBe(text);
  });
});
