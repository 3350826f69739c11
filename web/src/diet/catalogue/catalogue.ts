/**
 * The three service catalogues in memory: the recipe list, the food nutrient table and the
 * ingredient encyclopaedia, each with its loaded flag; their downloads and their encrypted
 * cache (cache.ts).
 *
 * Order within a run: at script start the device key is prepared and the three cached
 * catalogues are read in the background (`startCatalogueCache`); later in start-up the three
 * downloads start (`downloadCatalogues`). A successful download always applies; a cache read
 * applies only while no download of that catalogue has succeeded, so a late cache read never
 * replaces fresher data. Each list is replaced whole, never changed in place, so other modules
 * may key derived data on the list object itself.
 *
 * This module is part of the start-up code; what only the diet tab needs (making the
 * catalogues ready when it opens, the snapshot shipped with the app, the lookup by id) lives
 * in snapshot.ts and lookup.ts, which load with the tab.
 */
import { KEY_CACHE_INGREDIENTS, KEY_CACHE_NUTRIENTS, KEY_CACHE_RECIPES } from '../../core/keys';
import { isPlainObject } from '../../core/guards';
import { AppState } from '../../core/state';
import { getServiceJson } from '../../bridge/service';
import { decodeEntry, deviceKey, encodeEntry, readEntry, writeEntry } from './cache';

// ---- records ------------------------------------------------------------------------------

/**
 * A dish of the recipe catalogue. Records made by `normaliseRecipe` hold every member, of a
 * usable type; the optional ones are empty (or false) when the catalogue gave none.
 */
export interface Recipe {
  id: string;
  name: string;
  /** "breakfast" or "dinner"; any other value belongs to no meal. */
  meal: string;
  /** Stage keys the dish suits. */
  stage: string[];
  /** "soup" marks a soup. */
  type?: string;
  isSide?: boolean;
  /** For a side dish: the id of the dish it is cooked with. */
  partner?: string;
  tags: string[];
  allergy: string[];
  ingredients: string[];
  steps: string[];
  /** Picture address; blank means none. */
  image?: string;
  timeTag?: string;
  tips?: string;
  [extra: string]: unknown;
}

export interface Ingredient {
  id: string;
  name: string;
  alias?: string[];
  suitable?: string;
  unsuitable?: string;
  nutrition?: string;
  select?: string;
  store?: string;
  [extra: string]: unknown;
}

export interface NutrientRecord {
  kcal?: number | null;
  p?: number | null;
  f?: number | null;
  c?: number | null;
  src?: string;
  [extra: string]: unknown;
}

export type NutrientTable = Record<string, NutrientRecord>;

/** Text of a member that should be text; numbers are written out, anything else is empty. */
export function textOf(v: unknown): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}

/**
 * A member that should be a list of texts: a list keeps its texts and numbers (as text), a
 * single text becomes a list of one, anything else an empty list.
 * textsOf(["蛋", 2, null]) → ["蛋", "2"]; textsOf("汤") → ["汤"]; textsOf(undefined) → [].
 */
export function textsOf(v: unknown): string[] {
  if (Array.isArray(v)) {
    // The usual case, a list of texts, is taken as it is (the record it came from is a fresh parse).
    if (v.every((x) => typeof x === 'string' && x !== '')) return v as string[];
    const out: string[] = [];
    for (const x of v) {
      const t = textOf(x);
      if (t !== '') out.push(t);
    }
    return out;
  }
  const t = textOf(v);
  return t === '' ? [] : [t];
}

/**
 * A recipe record as the diet tab uses it, or null for one it cannot use (not a record, or
 * no id). Missing lists become empty; a `stage` sent as one text ("6-12" or "6-12,12-15")
 * becomes a list of stage keys; numbers where text is expected are written out. Members the
 * tab does not read are not kept. Every record gets the same members in the same order,
 * which keeps the engine's loops over a large catalogue fast.
 */
export function normaliseRecipe(raw: unknown): Required<Recipe> | null {
  if (!isPlainObject(raw)) return null;
  const id = textOf(raw.id);
  if (!id) return null;
  return {
    id,
    name: textOf(raw.name) || id,
    meal: textOf(raw.meal),
    stage: typeof raw.stage === 'string' ? raw.stage.split(/[\s,，、]+/).filter(Boolean) : textsOf(raw.stage),
    type: textOf(raw.type),
    isSide: raw.isSide === true,
    partner: textOf(raw.partner),
    tags: textsOf(raw.tags),
    allergy: textsOf(raw.allergy),
    ingredients: textsOf(raw.ingredients),
    steps: textsOf(raw.steps),
    image: textOf(raw.image),
    timeTag: textOf(raw.timeTag),
    tips: textOf(raw.tips),
  };
}

/** An ingredient record with `id` defaulting to its name, or null for one without either. */
export function normaliseIngredient(raw: unknown): Required<Ingredient> | null {
  if (!isPlainObject(raw)) return null;
  const name = textOf(raw.name);
  const id = textOf(raw.id) || name;
  if (!id) return null;
  return {
    id,
    name,
    alias: textsOf(raw.alias),
    suitable: textOf(raw.suitable),
    unsuitable: textOf(raw.unsuitable),
    nutrition: textOf(raw.nutrition),
    select: textOf(raw.select),
    store: textOf(raw.store),
  };
}

function normaliseList<T>(list: readonly unknown[], one: (raw: unknown) => T | null): T[] {
  const out: T[] = [];
  for (const raw of list) {
    const item = one(raw);
    if (item) out.push(item);
  }
  return out;
}

// ---- in-memory state ----------------------------------------------------------------------

export type CatalogueKind = 'recipes' | 'nutrients' | 'ingredients';

let recipes: readonly Recipe[] = [];
let nutrients: Readonly<NutrientTable> = {};
let ingredients: readonly Ingredient[] = [];
const loaded: Record<CatalogueKind, boolean> = { recipes: false, nutrients: false, ingredients: false };
const downloaded: Record<CatalogueKind, boolean> = { recipes: false, nutrients: false, ingredients: false };
/** The start-up cache read has ended, whatever it found. */
const cacheReadEnded: Record<CatalogueKind, boolean> = { recipes: false, nutrients: false, ingredients: false };
/** The last download ended without a usable answer. */
const downloadFailed: Record<CatalogueKind, boolean> = { recipes: false, nutrients: false, ingredients: false };

export const recipeList = (): readonly Recipe[] => recipes;
export const nutrientTable = (): Readonly<NutrientTable> => nutrients;
export const ingredientList = (): readonly Ingredient[] => ingredients;
export const recipesLoaded = (): boolean => loaded.recipes;
export const catalogueLoaded = (kind: CatalogueKind): boolean => loaded[kind];
export const nutrientsLoaded = (): boolean => loaded.nutrients;
export const ingredientsLoaded = (): boolean => loaded.ingredients;

function apply(kind: CatalogueKind, value: unknown): void {
  if (kind === 'recipes') {
    recipes = value as Recipe[];
  } else if (kind === 'nutrients') {
    nutrients = value as NutrientTable;
  } else {
    ingredients = value as Ingredient[];
  }
  loaded[kind] = true;
}

// ---- catalogue descriptions --------------------------------------------------------------

interface Kind {
  path: string;
  storageKey: string;
  /** The catalogue to take from a download answer, or undefined when the answer is not accepted. */
  fromAnswer: (answer: Record<string, unknown>) => unknown;
  /** The catalogue to take from a cached record, or undefined when it is not usable. */
  fromCache: (record: Record<string, unknown>) => unknown;
  /** The record to cache for a catalogue. */
  toCache: (value: unknown, ts: number) => Record<string, unknown>;
}

const listOf = <T>(v: unknown, one: (raw: unknown) => T | null): T[] | undefined =>
  Array.isArray(v) ? normaliseList(v, one) : undefined;

const nonEmpty = <T>(list: T[] | undefined): T[] | undefined => (list && list.length > 0 ? list : undefined);

const KINDS: Record<CatalogueKind, Kind> = {
  recipes: {
    path: '/api/recipes?product=orlune',
    storageKey: KEY_CACHE_RECIPES,
    fromAnswer: (a) => listOf(a.list, normaliseRecipe),
    fromCache: (r) => nonEmpty(listOf(r.list, normaliseRecipe)),
    toCache: (list, ts) => ({ ts, list }),
  },
  nutrients: {
    path: '/api/nutrients?product=orlune',
    storageKey: KEY_CACHE_NUTRIENTS,
    fromAnswer: (a) => (isPlainObject(a.data) ? a.data : undefined),
    fromCache: (r) => (isPlainObject(r.data) ? r.data : undefined),
    toCache: (data, ts) => ({ ts, data }),
  },
  ingredients: {
    path: '/api/ingredients?product=orlune',
    storageKey: KEY_CACHE_INGREDIENTS,
    fromAnswer: (a) => listOf(a.list, normaliseIngredient),
    fromCache: (r) => nonEmpty(listOf(r.list, normaliseIngredient)),
    toCache: (list, ts) => ({ ts, list }),
  },
};

// ---- cache ---------------------------------------------------------------------------------

const cacheReads: Partial<Record<CatalogueKind, Promise<void>>> = {};

/**
 * The catalogue held by a cache entry's text, or undefined when the entry is missing or
 * unusable (see `decodeEntry`), or holds nothing usable (an empty list counts as nothing).
 */
export async function cachedCatalogue(
  kind: CatalogueKind,
  text: string | null,
  key: CryptoKey | null,
): Promise<unknown> {
  const record = await decodeEntry(text, key);
  return isPlainObject(record) ? KINDS[kind].fromCache(record) : undefined;
}

async function loadCached(kind: CatalogueKind, key: CryptoKey | null): Promise<void> {
  const started = performance.now();
  const value = await cachedCatalogue(kind, readEntry(KINDS[kind].storageKey), key);
  if (value === undefined || downloaded[kind]) return;
  apply(kind, value);
  // The time from reading the entry to the list in memory, for the benchmarks (User Timing).
  performance.measure?.('orlune:cache-read:' + kind, { start: started });
}

const KIND_ORDER = ['recipes', 'nutrients', 'ingredients'] as const;

/**
 * Script start: prepares the device key, then reads the three cached catalogues (recipes,
 * nutrients, ingredients), each completing on its own. Runs in the background.
 */
export function startCatalogueCache(): Promise<void> {
  const key = deviceKey();
  for (const kind of KIND_ORDER) {
    cacheReads[kind] = key
      .then((k) => loadCached(kind, k))
      .catch(() => undefined)
      .finally(() => (cacheReadEnded[kind] = true));
  }
  return Promise.all(KIND_ORDER.map((kind) => cacheReads[kind] ?? Promise.resolve())).then(() => undefined);
}

async function writeCache(kind: CatalogueKind, value: unknown): Promise<void> {
  const k = KINDS[kind];
  // Waits for the key being prepared, so a download that beats the key store still writes
  // the encrypted form rather than the clear one the loader ignores.
  const text = await encodeEntry(k.toCache(value, Date.now()), await deviceKey());
  writeEntry(k.storageKey, text);
}

// ---- downloads -----------------------------------------------------------------------------

const inFlight: Partial<Record<CatalogueKind, Promise<boolean>>> = {};

async function download(kind: CatalogueKind): Promise<boolean> {
  const k = KINDS[kind];
  const headers: Record<string, string> = {};
  const anonId = kind === 'recipes' ? textOf(AppState.mine?.anonId) : '';
  if (anonId) headers['x-anon-id'] = anonId;
  const answer = await getServiceJson(k.path, headers);
  if (!isPlainObject(answer) || answer.ok !== true) return false;
  const value = k.fromAnswer(answer);
  if (value === undefined) return false;
  downloaded[kind] = true;
  apply(kind, value);
  // The cache write waits for the device key, and IndexedDB may never answer (private modes,
  // some embedded views): the downloaded list is in use at once, the write follows when it can.
  void writeCache(kind, value).catch(() => undefined);
  return true;
}

/** Starts one download unless the same catalogue is already being fetched; joins that one. */
export function fetchOnce(kind: CatalogueKind): Promise<boolean> {
  const running = inFlight[kind];
  if (running) return running;
  const p = download(kind)
    .catch(() => false)
    .then((ok) => {
      downloadFailed[kind] = !ok;
      return ok;
    })
    .finally(() => delete inFlight[kind]);
  inFlight[kind] = p;
  return p;
}

/**
 * Neither source has answered: the catalogue is not in memory, the start-up cache read has
 * ended and the last download failed, with none running.
 */
export const catalogueUnanswered = (kind: CatalogueKind): boolean =>
  !loaded[kind] && cacheReadEnded[kind] && downloadFailed[kind] && !inFlight[kind];

/** Settles when the start-up cache read and any running download of a catalogue have ended. */
export const catalogueSettled = (kind: CatalogueKind): Promise<unknown> =>
  Promise.all([cacheReads[kind], inFlight[kind]]);

/**
 * Fills a catalogue that neither the cache nor the service delivered from a fallback record of
 * the cached form (the snapshot shipped with the app). It is never written to the cache, and a
 * later download or cache read replaces it. True when it was applied.
 */
export function applyFallback(kind: CatalogueKind, record: unknown): boolean {
  const value = !loaded[kind] && isPlainObject(record) ? KINDS[kind].fromCache(record) : undefined;
  if (value !== undefined) apply(kind, value);
  return value !== undefined;
}

/**
 * Start-up: the recipe, nutrient and ingredient downloads, started one after the other
 * without waiting for each other. They run even when a cache read has already filled a list:
 * the cache is a fallback, not a throttle, so every start fetches fresh catalogues.
 */
export function downloadCatalogues(): void {
  for (const kind of KIND_ORDER) void fetchOnce(kind);
}
