/** The lookup of a recipe by id, rebuilt whenever the recipe list is replaced. */
import { recipeList, type Recipe } from './catalogue';

let indexed: readonly Recipe[] | null = null;
let byId = new Map<string, Recipe>();

/** The first recipe with that id, or undefined. */
export function recipeById(id: string): Recipe | undefined {
  const list = recipeList();
  if (list !== indexed) {
    indexed = list;
    byId = new Map();
    for (const r of list) if (!byId.has(r.id)) byId.set(r.id, r);
  }
  return byId.get(id);
}
