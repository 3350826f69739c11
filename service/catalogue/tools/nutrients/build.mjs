// Builds the food nutrient table the service publishes (service/catalogue/nutrients.json)
// from foods.csv, one food a row:
//
//   category,name,kcal,protein,fat,carbohydrate,source
//   蛋类,鸡蛋,139,13.1,8.6,2.4,CN6
//
// All figures are per 100 g edible part, as the food is named (raw unless the name says
// otherwise, e.g. "米饭（蒸）"). The source column names the food-composition reference the
// row's figures are taken from, unchanged: CN6 for a row of the Chinese food composition
// tables, standard edition 6, under the food the row really describes; USDA for a record of
// the USDA database (SR Legacy), rounded to 0.1 g. A food that neither reference lists is left
// out rather than given figures from elsewhere. SOURCES below turns the column into the text
// shown to the parent, in Chinese like the rest of the card. The category only orders the
// table and lets the data test check coverage; it is not published.
//
// Usage: node build.mjs          write nutrients.json
//        node build.mjs --check  exit 1 when nutrients.json is not what foods.csv gives
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const csvPath = join(here, 'foods.csv');
const jsonPath = join(here, '..', '..', 'nutrients.json');

export const SOURCES = {
  CN6: '中国食物成分表标准版第6版',
  USDA: '美国农业部食物成分数据库 SR Legacy',
};

const HEADER = 'category,name,kcal,protein,fat,carbohydrate,source';

/** Parses foods.csv into rows; throws with the line number on the first malformed row. */
export function parseFoods(text) {
  const lines = text.split(/\r?\n/);
  if (lines[0] !== HEADER) throw new Error(`foods.csv: first line must be "${HEADER}"`);
  const rows = [];
  const seen = new Set();
  lines.slice(1).forEach((line, i) => {
    const at = `foods.csv line ${i + 2}`;
    if (line.trim() === '') return;
    const cells = line.split(',');
    if (cells.length !== 7) throw new Error(`${at}: expected 7 cells, found ${cells.length}`);
    const [category, name, ...rest] = cells.map((c) => c.trim());
    const source = rest.pop();
    if (!category || !name) throw new Error(`${at}: category and name must not be empty`);
    if (seen.has(name)) throw new Error(`${at}: "${name}" is listed twice`);
    seen.add(name);
    if (!(source in SOURCES)) throw new Error(`${at}: unknown source "${source}"`);
    const [kcal, p, f, c] = rest.map((cell) => {
      if (cell === '') return null; // a figure the reference does not give
      if (!/^\d+(\.\d+)?$/.test(cell)) throw new Error(`${at}: "${cell}" is not a figure`);
      return Number(cell);
    });
    rows.push({ category, name, record: { kcal, p, f, c, src: SOURCES[source] } });
  });
  return rows;
}

/** The published JSON text: one food a line, in the order of foods.csv. */
export function renderTable(rows) {
  const body = rows.map(({ name, record }) => `  ${JSON.stringify(name)}: ${JSON.stringify(record)}`);
  return `{\n${body.join(',\n')}\n}\n`;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const text = renderTable(parseFoods(readFileSync(csvPath, 'utf8')));
  if (process.argv.includes('--check')) {
    let current = '';
    try {
      current = readFileSync(jsonPath, 'utf8');
    } catch {
      // a missing file is simply out of date
    }
    if (current !== text) {
      console.error('nutrients.json is out of date: run node service/catalogue/tools/nutrients/build.mjs');
      process.exit(1);
    }
  } else {
    writeFileSync(jsonPath, text);
    console.log(`wrote ${jsonPath}`);
  }
}
