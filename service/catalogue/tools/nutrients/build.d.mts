/** One figure per 100 g edible part; null where the reference gives none. */
export interface NutrientRecord {
  kcal: number | null;
  p: number | null;
  f: number | null;
  c: number | null;
  src: string;
}

export interface FoodRow {
  category: string;
  name: string;
  record: NutrientRecord;
}

export const SOURCES: Readonly<Record<string, string>>;
export function parseFoods(text: string): FoodRow[];
export function renderTable(rows: FoodRow[]): string;
