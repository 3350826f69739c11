/**
 * The child's ratings: stars 1–5 per day and dish, 0 meaning cleared. The per-dish average
 * and rated-day count are derived once per change of the ratings, not per ranking.
 */
import { todayKey } from '../../core/dates';
import { isPlainObject } from '../../core/guards';
import { diet, saveDiet } from '../record';

export interface RatingStats {
  /** Mean of the dish's non-zero ratings over all days; 0 when it has none. */
  average: number;
  /** Number of days with a non-zero rating. */
  count: number;
}

const NO_RATING: RatingStats = Object.freeze({ average: 0, count: 0 });

/**
 * Average and count per dish id over every day of a ratings record.
 * {d1: {a: 5, b: 0}, d2: {a: 4}} → a: {average 4.5, count 2}; b does not appear.
 */
export function computeRatingStats(mealRatings: Readonly<Record<string, unknown>>): Map<string, RatingStats> {
  const sums = new Map<string, { sum: number; count: number }>();
  for (const day of Object.values(mealRatings)) {
    if (typeof day !== 'object' || day === null) continue;
    for (const [id, raw] of Object.entries(day as Record<string, unknown>)) {
      const stars = typeof raw === 'number' ? raw : Number(raw);
      if (!Number.isFinite(stars) || stars <= 0) continue;
      const s = sums.get(id) ?? { sum: 0, count: 0 };
      s.sum += stars;
      s.count += 1;
      sums.set(id, s);
    }
  }
  const stats = new Map<string, RatingStats>();
  for (const [id, s] of sums) stats.set(id, { average: s.sum / s.count, count: s.count });
  return stats;
}

let memo: { source: object; version: number; stats: Map<string, RatingStats> } | null = null;
let version = 0;

/** The stats of the current ratings, recomputed only after they changed or were replaced. */
export function allRatingStats(): Map<string, RatingStats> {
  const source = diet().mealRatings;
  if (!memo || memo.source !== source || memo.version !== version) {
    memo = { source, version, stats: computeRatingStats(source) };
  }
  return memo.stats;
}

export function ratingStats(id: string): RatingStats {
  return allRatingStats().get(id) ?? NO_RATING;
}

export const averageRating = (id: string): number => ratingStats(id).average;

/** Today's stars of a dish, 0 when none. */
export function todaysRating(id: string, now: number = Date.now()): number {
  const v = diet().mealRatings[todayKey(now)]?.[id];
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/**
 * Rates a dish for today: clicking the star already given clears it (0), any other star
 * replaces the rating. Saves the diet record. Returns the new rating.
 */
export function rateToday(id: string, stars: number, now: number = Date.now()): number {
  const ratings = diet().mealRatings;
  const day = todayKey(now);
  const current = todaysRating(id, now);
  const next = current === stars ? 0 : stars;
  const entry = isPlainObject(ratings[day]) ? ratings[day] : (ratings[day] = {});
  entry[id] = next;
  version += 1;
  saveDiet();
  return next;
}

/**
 * Five stars for an average: as many filled as the average rounded half up, the rest empty.
 * starString(3.5) → "★★★★☆"; starString(0) → "☆☆☆☆☆".
 */
export function starString(average: number): string {
  const filled = Math.max(0, Math.min(5, Math.floor(average + 0.5)));
  return '★'.repeat(filled) + '☆'.repeat(5 - filled);
}
