/**
 * The feature tour's titles and texts from the text set. Apart from the rest of the set
 * because a step's text is markup: this module brings the sanitiser, and only the tour loads it.
 */
import { sanitizeServiceMarkup } from '../core/serviceMarkup';
import { BUILTIN_TEXTS, currentTexts, member, textOf } from './texts';

/** One step of the feature tour: its title as text, its text as markup already made safe. */
export interface TourStep {
  title: string;
  html: string;
}

/**
 * The tour's step `index` (0 to 8). A configured list replaces the built-in one whole, so a
 * list of three gives steps 1–3 from the configuration; a step the list does not reach, or
 * whose title or text is missing or empty, takes the built-in one. The text may hold simple
 * markup and comes back sanitised.
 */
export function tourStep(index: number): TourStep {
  const configured: unknown = currentTexts().tour;
  const entry = Array.isArray(configured) ? (configured as unknown[])[index] : undefined;
  const builtIn = BUILTIN_TEXTS.tour[index] ?? { title: '', text: '' };
  const title = textOf(member(entry, 'title')) || builtIn.title;
  const text = textOf(member(entry, 'text')) || builtIn.text;
  return { title, html: sanitizeServiceMarkup(text) };
}
