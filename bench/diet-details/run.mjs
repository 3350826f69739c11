// Diet tab details and on-demand panel on a generated catalogue of 10,000 recipes and 2,000
// ingredients, in headless Chromium:
//   - building the ingredient link index, and linking every ingredient line of one dish
//     (the app's own modules, bundled and called directly);
//   - in the built app: opening a dish detail (linking + drawing), and the on-demand panel's
//     scoring and drawing of a batch (a wish chip, a keystroke in the avoid box, "换一批").
// Usage: node bench/diet-details/run.mjs [runs]   (after `make build`)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleEntry, launchChromium, median, ms, pct, serveDist } from '../lib.mjs';
import { generateCatalogue } from './catalogue.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 30);

/** Median, 90th percentile and best of a series: on a busy machine the best shows the work itself. */
const line = (label, xs) => console.log(`${label.padEnd(46)} median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}  best ${ms(Math.min(...xs))}`);

const catalogue = generateCatalogue();
const lineCount = catalogue.recipes.reduce((n, r) => n + r.ingredients.length, 0);
console.log(
  `catalogue: ${catalogue.recipes.length} recipes (${lineCount} ingredient lines), ${catalogue.ingredients.length} ingredients ` +
    `(${catalogue.ingredients.reduce((n, g) => n + g.alias.length, 0)} aliases)`,
);

const browser = await launchChromium();

// ---- the modules themselves -----------------------------------------------------------------

{
  const code = await bundleEntry(join(here, 'entry.ts'));
  const page = await browser.newPage();
  await page.setContent('<!doctype html><body></body>');
  await page.addScriptTag({ content: code });
  const r = await page.evaluate(
    ({ catalogue, runs }) => {
      const { buildLinkIndex, linkLine, rankOnDemand, batchOf, bodyTypeBonus, tagSet } = window.Bench;
      const builds = [];
      let index;
      for (let i = 0; i < runs + 3; i++) {
        const t = performance.now();
        index = buildLinkIndex(catalogue.ingredients);
        if (i >= 3) builds.push(performance.now() - t);
      }
      // Every dish once (warm), then each dish timed: all its lines linked.
      for (const dish of catalogue.recipes) for (const line of dish.ingredients) linkLine(index, line);
      const perDish = [];
      let links = 0;
      for (const dish of catalogue.recipes) {
        const t = performance.now();
        for (const line of dish.ingredients) links += linkLine(index, line).length;
        perDish.push(performance.now() - t);
      }
      // The whole catalogue in one go, for a figure finer than the timer's resolution.
      const t0 = performance.now();
      for (const dish of catalogue.recipes) for (const line of dish.ingredients) linkLine(index, line);
      const allDishes = performance.now() - t0;
      // Ranking the whole pool with two wishes, one exclusion and avoid words (no drawing).
      const choice = { wanted: { 功效: ['补脑益智'], 主材: ['水产'], 形式: [] }, excluded: ['肉食'], avoidText: '虾、花生' };
      const facts = { bonus: (d) => bodyTypeBonus(tagSet(d), '偏瘦'), average: () => 0, bodyType: '偏瘦' };
      const pool = catalogue.recipes.filter((d) => !d.isSide);
      const ranks = [];
      for (let i = 0; i < runs + 3; i++) {
        const t = performance.now();
        batchOf(rankOnDemand(pool, choice, facts), i);
        if (i >= 3) ranks.push(performance.now() - t);
      }
      return { builds, perDish, allDishes, links, ranks, pool: pool.length };
    },
    { catalogue, runs },
  );
  await page.close();
  line(`link index build (${catalogue.ingredients.length} ingredients)`, r.builds);
  // Chromium's timer steps by 0.1 ms, so one dish is timed only to that step: the whole
  // catalogue in one go gives the mean, and the count of dishes over 1 ms the tail.
  console.log(
    `linking every line of all ${catalogue.recipes.length} dishes: ${r.allDishes.toFixed(1)} ms, ` +
      `mean ${((r.allDishes / catalogue.recipes.length) * 1000).toFixed(1)} µs per dish; ` +
      `dishes over 1 ms: ${r.perDish.filter((t) => t > 1).length}; slowest ${ms(Math.max(...r.perDish))}`,
  );
  line(`on-demand ranking of ${r.pool} dishes (no drawing)`, r.ranks);
}

// ---- the built app -------------------------------------------------------------------------

const server = await serveDist();

{
  const page = await browser.newPage();
  const answer = (body) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
  // The route registered last is tried first: other service requests fail, the catalogues answer.
  await page.route('**/api/**', (r) => r.abort());
  await page.route('**/api/recipes?*', (r) => r.fulfill(answer({ ok: true, list: catalogue.recipes })));
  await page.route('**/api/ingredients?*', (r) => r.fulfill(answer({ ok: true, list: catalogue.ingredients })));
  await page.route('**/api/nutrients?*', (r) => r.fulfill(answer({ ok: true, data: catalogue.nutrients })));
  const thin = { health: [{ date: '2026-01-01', height: 150, weight: 30 }], stage: '6-12', weeks: {}, weekOffset: 0, mealRatings: {} };
  await page.addInitScript((diet) => {
    localStorage.setItem('orlune_guide_seen_v1', 'true');
    localStorage.setItem('orlune_recipe_v1', JSON.stringify(diet));
  }, thin);
  await page.goto(server.url);
  await page.locator('.nav-btn[data-tab="check"]').click();
  await page.locator('#recBreakfast .rec-item').first().waitFor();
  await page.waitForFunction(() => document.querySelectorAll('#foodNutri').length > 0);
  // The ingredient list has arrived when a lookup of a generated food finds something.
  await page.locator('#foodQuery').fill(catalogue.ingredients[100].name);
  await page.locator('#foodNutri .food-card').first().waitFor();

  const dishIds = catalogue.recipes.filter((d) => !d.isSide).map((d) => d.id);
  const app = await page.evaluate(
    ({ dishIds, runs }) => {
      const panel = document.getElementById('tab-check');
      const clickOn = (el) => el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      // Opening a dish detail from a name: a stand-in name button carries each dish id in turn.
      const opener = document.createElement('button');
      opener.hidden = true;
      panel.appendChild(opener);
      const detail = [];
      for (let i = 0; i < runs * 10 + 5; i++) {
        opener.dataset.dish = dishIds[(i * 7919) % dishIds.length];
        const t = performance.now();
        clickOn(opener);
        if (i >= 5) detail.push(performance.now() - t);
      }
      document.getElementById('dishClose').click();
      opener.remove();

      document.querySelector('[data-rcptab="auto"]').click();
      const chip = () => document.querySelector('[data-od-need="功效"][data-value="补脑益智"]');
      const kw = document.getElementById('odKw');
      const more = document.getElementById('odBtn');
      const wish = [];
      const typing = [];
      const next = [];
      for (let i = 0; i < runs + 2; i++) {
        let t = performance.now();
        clickOn(chip());
        const a = performance.now() - t;
        kw.value = i % 2 ? '虾' : '虾、花生';
        t = performance.now();
        kw.dispatchEvent(new Event('input', { bubbles: true }));
        const b = performance.now() - t;
        t = performance.now();
        clickOn(more);
        const c = performance.now() - t;
        if (i >= 2) {
          wish.push(a);
          typing.push(b);
          next.push(c);
        }
      }
      return { detail, wish, typing, next, shown: document.querySelectorAll('#odResult .od-item').length };
    },
    { dishIds, runs },
  );
  line('app: open a dish detail (link + draw)', app.detail);
  line('app: on-demand wish chip (rank + draw)', app.wish);
  line('app: on-demand avoid-word keystroke', app.typing);
  line(`app: "换一批" (next batch + manual reshuffle)`, app.next);
  await page.close();
}

await browser.close();
server.close();
