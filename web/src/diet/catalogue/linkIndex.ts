/**
 * The ingredient link index: every ingredient name and alias of the encyclopaedia, so that
 * the ingredient lines of a dish can link each name they mention to its entry.
 *
 * Names are matched as plain text, longest first, never as patterns: "鸡蛋(土)" or "C+" are
 * just characters. Matching happens on the raw line; the caller escapes the pieces when it
 * draws them, so a name never matches inside an escape sequence such as "&amp;".
 */

import type { Ingredient } from './catalogue';

export interface LinkIndex {
  /** Entry text → ingredient id; of two entries with the same text the later one (in sorted order) won. */
  readonly ids: ReadonlyMap<string, string>;
  /** First UTF-16 unit of an entry text → the distinct lengths of entries starting with it, longest first. */
  readonly lengthsByFirst: ReadonlyMap<string, readonly number[]>;
  /** Number of entries (names and aliases) the index was built from. */
  readonly size: number;
}

/** A piece of a linked line: plain text, or a name that links to an ingredient. */
export type LinkPiece = string | { readonly text: string; readonly id: string };

/**
 * Builds the index from the ingredient list.
 *
 * Entries: for each ingredient in list order its name (when not empty), then each non-empty
 * alias, all carrying the ingredient's id. They are sorted by length, longest first, equal
 * lengths keeping list order, and entered into the text → id map in that order, so that an
 * alias equal to another ingredient's name belongs to whichever of the two comes later.
 */
export function buildLinkIndex(list: readonly Pick<Ingredient, 'id' | 'name' | 'alias'>[]): LinkIndex {
  const entries: Array<{ text: string; id: string }> = [];
  for (const ing of list) {
    if (ing.name) entries.push({ text: ing.name, id: ing.id });
    for (const alias of ing.alias ?? []) if (alias) entries.push({ text: alias, id: ing.id });
  }
  // Array.prototype.sort is stable, so equal lengths keep list order.
  entries.sort((a, b) => b.text.length - a.text.length);

  const ids = new Map<string, string>();
  const lengths = new Map<string, number[]>();
  for (const e of entries) {
    ids.set(e.text, e.id);
    const first = e.text[0]!;
    const ls = lengths.get(first);
    // Entries arrive longest first, so each list stays in descending order without sorting.
    if (!ls) lengths.set(first, [e.text.length]);
    else if (ls[ls.length - 1] !== e.text.length) ls.push(e.text.length);
  }
  return { ids, lengthsByFirst: lengths, size: entries.length };
}

/**
 * Splits one ingredient line into plain text and links, scanning left to right and taking at
 * each position the longest entry text that starts there; matches never overlap.
 *
 * With ingredients "鸡蛋" (id e1) and "蛋" (id e2):
 *   linkLine(index, "鸡蛋2个，蛋清") → [{text:"鸡蛋",id:"e1"}, "2个，", {text:"蛋",id:"e2"}, "清"]
 * Without an index the whole line is one plain piece.
 */
export function linkLine(index: LinkIndex | null, line: string): LinkPiece[] {
  if (!index || index.size === 0 || line === '') return line === '' ? [] : [line];
  const pieces: LinkPiece[] = [];
  let plainStart = 0;
  let i = 0;
  while (i < line.length) {
    const lengths = index.lengthsByFirst.get(line[i]!);
    let matched = 0;
    if (lengths) {
      for (const len of lengths) {
        if (i + len > line.length) continue;
        const id = index.ids.get(line.substr(i, len));
        if (id !== undefined) {
          if (i > plainStart) pieces.push(line.slice(plainStart, i));
          pieces.push({ text: line.substr(i, len), id });
          matched = len;
          break;
        }
      }
    }
    if (matched) {
      i += matched;
      plainStart = i;
    } else {
      i += 1;
    }
  }
  if (plainStart < line.length) pieces.push(line.slice(plainStart));
  return pieces;
}

let cached: { source: readonly Ingredient[]; index: LinkIndex } | null = null;

/**
 * The index of an ingredient list, rebuilt whenever the list is replaced (the catalogue hands
 * over a new list object on every download or cache read, never changing one in place).
 * Null while no ingredient list has been loaded.
 */
export function linkIndexFor(list: readonly Ingredient[] | null): LinkIndex | null {
  if (!list) return null;
  if (cached?.source !== list) cached = { source: list, index: buildLinkIndex(list) };
  return cached.index;
}
