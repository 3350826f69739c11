// Growth screening, the BMI-for-age chart and the week's shopping list, in headless Chromium,
// the app's own modules bundled into a blank page and called directly:
//   - grading 200 growth records of a child (age 2–18 at each date) by the child references;
//   - drawing the BMI-for-age chart of those 200 records into a fresh box (geometry + lit-html);
//   - the shopping list of a full week (7 days × 6 dishes = 42 dishes, side dishes included)
//     on the generated catalogue of 10,000 recipes and 2,000 ingredients, finding the side
//     dishes in the whole catalogue each time.
// Usage: node bench/growth-shop/run.mjs [runs]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleEntry, launchChromium, median, ms, pct } from '../lib.mjs';
import { generateCatalogue } from '../diet-details/catalogue.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 50);
const line = (label, xs) =>
  console.log(`${label.padEnd(58)} median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}  best ${ms(Math.min(...xs))}`);

const catalogue = generateCatalogue();
const browser = await launchChromium();
const code = await bundleEntry(join(here, 'entry.ts'));
const page = await browser.newPage();
await page.setContent('<!doctype html><body></body>');
await page.addScriptTag({ content: code });

const r = await page.evaluate(
  ({ catalogue, runs }) => {
    const B = window.Bench;
    // 200 records, one every 30 days from the child's third birthday on, with plausible values.
    const child = { birthday: '2010-03-15', gender: '女' };
    const records = [];
    for (let i = 0; i < 200; i++) {
      const d = new Date(Date.UTC(2013, 2, 15 + 30 * i));
      const date = d.toISOString().slice(0, 10);
      const height = (95 + i * 0.38).toFixed(1);
      const weight = (14 + i * 0.19 + (i % 7) * 0.3).toFixed(2);
      records.push({ date, height, weight });
    }
    const grading = [];
    for (let i = 0; i < runs + 5; i++) {
      const t = performance.now();
      let thin = 0;
      for (const rec of records) if (B.screenRecord(rec, child)?.grade === '偏瘦') thin++;
      if (i >= 5) grading.push(performance.now() - t);
      if (thin < 0) throw new Error('unreachable');
    }

    B.AppState.profile = child;
    B.AppState.recipe = { health: records, stage: '6-12', weeks: {}, weekOffset: 0, mealRatings: {} };
    const charts = [];
    for (let i = 0; i < runs + 5; i++) {
      document.body.innerHTML = '<div id="bmiAgeBox"></div>';
      const t = performance.now();
      B.renderBmiChart();
      if (i >= 5) charts.push(performance.now() - t);
    }
    const points = Number(document.querySelector('#bmiAgeBox .bmi-points')?.dataset.count ?? 0) + 1;
    const geometry = [];
    for (let i = 0; i < runs + 5; i++) {
      const t = performance.now();
      B.bmiChart(records, child);
      if (i >= 5) geometry.push(performance.now() - t);
    }

    const recipes = catalogue.recipes.map(B.normaliseRecipe);
    const byId = new Map(recipes.map((d) => [d.id, d]));
    const index = B.buildLinkIndex(catalogue.ingredients);
    const names = new Map(catalogue.ingredients.map((g) => [g.id, g.name]));
    const breakfasts = recipes.filter((d) => d.meal === 'breakfast' && !d.isSide);
    const dinners = recipes.filter((d) => d.meal === 'dinner' && !d.isSide && d.partner === '');
    const withSides = recipes.filter((d) => d.meal === 'dinner' && !d.isSide);
    const week = {};
    for (let d = 0; d < 7; d++) {
      week[d] = {
        breakfast: [breakfasts[d * 2].id, breakfasts[d * 2 + 1].id],
        dinner: [dinners[d].id, withSides[d * 3 + 1].id, withSides[d * 3 + 2].id, withSides[d * 3 + 3].id],
      };
    }
    const lists = [];
    let list;
    for (let i = 0; i < runs + 5; i++) {
      const t = performance.now();
      const planned = new Set(Object.values(week).flatMap((d) => [...d.breakfast, ...d.dinner]));
      const sides = B.sidesByPartner(recipes, planned);
      list = B.buildShoppingList(week, {
        recipeById: (id) => byId.get(id),
        sidesOf: (id) => sides.get(id) ?? [],
        index,
        ingredientName: (id) => names.get(id),
      });
      if (i >= 5) lists.push(performance.now() - t);
    }
    return {
      grading,
      charts,
      geometry,
      points,
      lists,
      dishes: list.dishCount,
      items: list.items.length,
      others: list.others.length,
    };
  },
  { catalogue, runs },
);
await browser.close();

line('grade 200 growth records by the child references', r.grading);
line('of that, the chart geometry (screening, curves, points)', r.geometry);
line(`draw the BMI-for-age chart of 200 records (${r.points} points)`, r.charts);
line(`shopping list of a week (${r.dishes} dishes, ${r.items} items, ${r.others} other lines)`, r.lists);
