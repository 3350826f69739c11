/**
 * The catalogue snapshot shipped with the app: the service's three catalogues as they stood when
 * this build was made (a file of the build, loaded only from here). It fills a catalogue that
 * neither the cache nor the service delivered, so a first start without a network still has the
 * whole recipe assistant.
 *
 * Order of preference: a download, then the cache (which holds an earlier download), then the
 * snapshot. The snapshot is never written to the cache, so it can never stand over a newer
 * cached catalogue; a download or a late cache read replaces it in memory.
 */
import {
  applyFallback,
  catalogueLoaded,
  catalogueSettled,
  catalogueUnanswered,
  fetchOnce,
  recipeList,
  recipesLoaded,
  type CatalogueKind,
} from './catalogue';

type SnapshotRecords = Record<CatalogueKind, unknown>;

/**
 * How long opening the tab waits for the service and the cache before it draws from the
 * snapshot. An offline start fails at once and does not wait; this bounds a service that
 * does not answer, or a key store that never opens. What arrives later replaces the snapshot.
 */
export const SNAPSHOT_GRACE_MS = 2500;

const defaultLoader = (): Promise<SnapshotRecords> => import('virtual:catalogue-snapshot').then((m) => m.default);

let loader: () => Promise<SnapshotRecords> = defaultLoader;
let loading: Promise<SnapshotRecords | null> | null = null;

/** Replaces how the snapshot file is loaded (tests). */
export function setSnapshotLoader(load: () => Promise<SnapshotRecords> = defaultLoader): void {
  loader = load;
  loading = null;
}

/** The snapshot records, loaded once; null when the file cannot be had (asked for again next time). */
function snapshotRecords(): Promise<SnapshotRecords | null> {
  loading ??= loader().catch(() => {
    loading = null;
    return null;
  });
  return loading;
}

/**
 * Fills every catalogue of `kinds` that is still missing from the snapshot; the kinds it
 * filled.
 */
export async function fillFromSnapshot(kinds: readonly CatalogueKind[]): Promise<CatalogueKind[]> {
  if (kinds.every((k) => catalogueLoaded(k))) return [];
  const started = performance.now();
  const records = await snapshotRecords();
  const filled = records ? kinds.filter((kind) => applyFallback(kind, records[kind])) : [];
  // The time from asking for the file to the catalogues in memory, for the benchmarks (User Timing).
  if (filled.length > 0) performance.measure?.('orlune:snapshot-load', { start: started });
  return filled;
}

/**
 * Downloads the recipe list unless one is already in memory. Resolves true when a list is in
 * memory afterwards. When the download fails while the cached list is still being read, it
 * waits for that read, so a tab opened right after an offline start still gets the cache.
 */
export async function ensureRecipes(): Promise<boolean> {
  if (recipesLoaded()) return true;
  if (!(await fetchOnce('recipes'))) await catalogueSettled('recipes');
  return recipesLoaded();
}

const within = (p: Promise<unknown>, ms: number): Promise<unknown> =>
  Promise.race([p, new Promise((resolve) => setTimeout(resolve, ms))]);

/**
 * Opening the diet tab: the recipe list comes from memory, the service (downloaded now when
 * missing) or the cache; the nutrient table and the ingredient list from their start-up
 * download or the cache. Whatever is still missing once those have ended, or after
 * `graceMs`, comes from the snapshot. `onReplaced` runs when a download or cache read arrives
 * after the tab was drawn from the snapshot's recipes, so the tab can be drawn again.
 */
export async function ensureCatalogues(
  onReplaced: (() => void) | null = null,
  graceMs: number = SNAPSHOT_GRACE_MS,
): Promise<void> {
  // Offline since start-up (the cache had nothing, the download failed): the file loads while
  // the service is asked again, and is applied below only if that fails too.
  if (catalogueUnanswered('recipes')) void snapshotRecords();
  await within(Promise.all([ensureRecipes(), catalogueSettled('nutrients'), catalogueSettled('ingredients')]), graceMs);
  if (!(await fillFromSnapshot(['recipes', 'nutrients', 'ingredients'])).includes('recipes')) return;
  // Drawn from the snapshot: a download or cache read still running may replace it.
  const shown = recipeList();
  void catalogueSettled('recipes').then(() => {
    if (recipeList() !== shown) onReplaced?.();
  });
}
