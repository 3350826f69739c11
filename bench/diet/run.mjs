// Diet tab engine, menu and cache on a generated catalogue of 10,000 recipes and 2,000
// ingredients, in the built app in headless Chromium:
//   - a keystroke in the manual search box (filter + order + draw the page of ten), the first
//     one separately (it derives every dish's search text with its related ingredient names);
//   - "⚡ 一键生成整周" (fourteen slots picked, saved and the table drawn);
//   - a facet chip (chip counts over both meals recomputed and drawn, plus the list redrawn);
//   - reading the encrypted cache of that catalogue (base64, AES-GCM decrypt, UTF-8, JSON parse,
//     records repaired), through the app's own modules bundled into a page: its entry
//     (8.4 M characters) is larger than Chromium's local-storage quota of 5 Mi characters per
//     origin, so the app itself keeps it in memory only;
//   - the same read in the built app at start-up, offline, for the largest catalogue whose
//     entries fit the quota.
// Usage: node bench/diet/run.mjs [runs]   (after `make build`)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleEntry, launchChromium, median, ms, pct, serveDist } from '../lib.mjs';
import { generateCatalogue } from '../diet-details/catalogue.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 30);

const line = (label, xs) => console.log(`${label.padEnd(44)} median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}  max ${ms(Math.max(...xs))}`);

const catalogue = generateCatalogue();
const recipesJson = JSON.stringify({ ok: true, list: catalogue.recipes });
console.log(
  `catalogue: ${catalogue.recipes.length} recipes (${(recipesJson.length / 1e6).toFixed(1)} M characters of JSON), ` +
    `${catalogue.ingredients.length} ingredients (${catalogue.ingredients.reduce((n, g) => n + g.alias.length, 0)} aliases)`,
);

const server = await serveDist();
const url = server.url;

const browser = await launchChromium();
const context = await browser.newContext();
const page = await context.newPage();
const answer = (body) => ({ status: 200, contentType: 'application/json', body });
// The route registered last is tried first: other service requests fail, the catalogues answer.
await page.route('**/api/**', (r) => r.abort());
await page.route('**/api/recipes?*', (r) => r.fulfill(answer(recipesJson)));
await page.route('**/api/ingredients?*', (r) => r.fulfill(answer(JSON.stringify({ ok: true, list: catalogue.ingredients }))));
await page.route('**/api/nutrients?*', (r) => r.fulfill(answer(JSON.stringify({ ok: true, data: catalogue.nutrients }))));
// A thin child, so every ranking also weighs the body-type bonus; three days of ratings.
const diet = {
  health: [{ date: '2026-01-01', height: 150, weight: 30 }],
  stage: '6-12',
  weeks: {},
  weekOffset: 0,
  mealRatings: Object.fromEntries([1, 2, 3].map((d) => [`2026-01-0${d}`, Object.fromEntries(catalogue.recipes.slice(0, 300).map((r, i) => [r.id, 1 + ((i + d) % 5)]))])),
};
await page.addInitScript((seed) => {
  if (localStorage.getItem('orlune_guide_seen_v1')) return;
  localStorage.setItem('orlune_guide_seen_v1', 'true');
  localStorage.setItem('orlune_recipe_v1', JSON.stringify(seed));
}, diet);
await page.goto(url);
await page.locator('.nav-btn[data-tab="check"]').click();
await page.locator('#recBreakfast .rec-item').first().waitFor();
// The ingredient list is in memory once its entry is written (the recipe entry does not fit).
await page.waitForFunction(() => ['orlune_ingredients_v3', 'orlune_nutrients_v3'].every((k) => localStorage.getItem(k)?.startsWith('C')), null, { timeout: 60_000 });

const app = await page.evaluate(
  ({ runs, queries }) => {
    const clickOn = (el) => el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    const search = document.getElementById('recSearch');
    const type = (text) => {
      search.value = text;
      const t = performance.now();
      search.dispatchEvent(new Event('input', { bubbles: true }));
      return performance.now() - t;
    };
    const first = type(queries[0]);
    const keys = [];
    for (let i = 0; i < runs * 3; i++) keys.push(type(queries[(i + 1) % queries.length]));
    type('');

    const auto = document.getElementById('autoBtn');
    const weeks = [];
    for (let i = 0; i < runs + 2; i++) {
      const t = performance.now();
      clickOn(auto);
      if (i >= 2) weeks.push(performance.now() - t);
    }
    const week = JSON.parse(localStorage.getItem('orlune_recipe_v1')).weeks['0'];

    const chips = [];
    const values = ['水产', '补脑益智', '蒸', '汤'];
    for (let i = 0; i < runs + 2; i++) {
      const chip = document.querySelector(`#rcpFilter [data-value="${values[i % values.length]}"]`);
      const t = performance.now();
      clickOn(chip);
      if (i >= 2) chips.push(performance.now() - t);
    }
    clickOn(document.getElementById('rcpFilterClear'));
    return { first, keys, weeks, chips, slots: Object.values(week).map((d) => d.breakfast.length + d.dinner.length) };
  },
  // Single characters, pairs and an ingredient name: the searches a parent types letter by letter.
  { runs, queries: ['鸡', '鸡蛋', '汤', '炒', '补脑', catalogue.ingredients[500].name, '豆腐', 'x', '鱼', '蒸'] },
);
line('manual list, a keystroke in the search box', app.keys);
console.log(`${'manual list, the first keystroke'.padEnd(44)} ${ms(app.first)}  (derives every dish's search text)`);
line('一键生成整周 (pick, save, draw)', app.weeks);
console.log(`${''.padEnd(44)} dishes per day: ${app.slots.join(' ')}`);
line('facet chip (counts + chips + list)', app.chips);

await context.close();

// ---- decrypt and parse the 10,000-recipe entry, with the app's modules ---------------------

{
  const code = await bundleEntry(join(here, 'entry.ts'));
  const bare = await browser.newPage();
  await bare.goto(url + 'blank');
  await bare.addScriptTag({ content: code });
  const r = await bare.evaluate(
    async ({ recipes, runs }) => {
      const { encodeEntry, prepareDeviceKey, cachedCatalogue } = window.Bench;
      const key = await prepareDeviceKey();
      const text = await encodeEntry({ ts: Date.now(), list: JSON.parse(recipes).list }, key);
      const times = [];
      let count = 0;
      for (let i = 0; i < runs + 2; i++) {
        const t = performance.now();
        count = (await cachedCatalogue('recipes', text, key)).length;
        if (i >= 2) times.push(performance.now() - t);
      }
      // The platform's own steps alone, for comparison: base64, AES-GCM, UTF-8, JSON.
      const steps = { base64: [], decrypt: [], utf8: [], parse: [] };
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        const bytes = Uint8Array.fromBase64 ? Uint8Array.fromBase64(text.slice(1)) : Uint8Array.from(atob(text.slice(1)), (ch) => ch.charCodeAt(0));
        const t1 = performance.now();
        const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: bytes.subarray(0, 12) }, key, bytes.subarray(12));
        const t2 = performance.now();
        const json = new TextDecoder().decode(plain);
        const t3 = performance.now();
        JSON.parse(json);
        const t4 = performance.now();
        steps.base64.push(t1 - t0);
        steps.decrypt.push(t2 - t1);
        steps.utf8.push(t3 - t2);
        steps.parse.push(t4 - t3);
      }
      return { times, steps, count, chars: text.length, form: text[0] };
    },
    { recipes: recipesJson, runs: Math.max(9, Math.ceil(runs / 2)) },
  );
  line(`cache read, ${r.count} recipes ("${r.form}", ${(r.chars / 1e6).toFixed(1)} M chars)`, r.times);
  console.log(`${'  of which the platform steps (medians)'.padEnd(44)} ${Object.entries(r.steps).map(([k, xs]) => `${k} ${median(xs).toFixed(1)}`).join(', ')} ms`);
  await bare.close();
}

// ---- the same read in the built app, for the largest catalogue that fits ------------------------

{
  const QUOTA = 5 * 1024 * 1024; // characters per origin, keys and values together
  const entryChars = (record) => 1 + Math.ceil((Buffer.byteLength(JSON.stringify(record)) + 28) / 3) * 4;
  const small = { ingredients: catalogue.ingredients, nutrients: catalogue.nutrients };
  const others = entryChars({ ts: 0, list: small.ingredients }) + entryChars({ ts: 0, data: small.nutrients });
  let n = catalogue.recipes.length;
  while (n > 0 && entryChars({ ts: 0, list: catalogue.recipes.slice(0, n) }) + others > QUOTA * 0.95) n -= 500;
  const fitting = JSON.stringify({ ok: true, list: catalogue.recipes.slice(0, n) });

  const ctx = await browser.newContext();
  const p = await ctx.newPage();
  let serve = true;
  await p.route('**/api/**', (r) => r.abort());
  await p.route('**/api/recipes?*', (r) => (serve ? r.fulfill(answer(fitting)) : r.abort()));
  await p.route('**/api/ingredients?*', (r) => (serve ? r.fulfill(answer(JSON.stringify({ ok: true, list: small.ingredients }))) : r.abort()));
  await p.route('**/api/nutrients?*', (r) => (serve ? r.fulfill(answer(JSON.stringify({ ok: true, data: small.nutrients }))) : r.abort()));
  await p.goto(url);
  await p.waitForFunction(() => ['orlune_recipes_v3', 'orlune_ingredients_v3', 'orlune_nutrients_v3'].every((k) => localStorage.getItem(k)?.startsWith('C')), null, { timeout: 60_000 });
  const chars = await p.evaluate(() => localStorage.getItem('orlune_recipes_v3').length);
  serve = false;
  const reads = { recipes: [], ingredients: [], nutrients: [] };
  for (let i = 0; i < Math.max(7, Math.ceil(runs / 3)); i++) {
    await p.reload();
    await p.waitForFunction(() => ['recipes', 'ingredients', 'nutrients'].every((k) => performance.getEntriesByName('orlune:cache-read:' + k).length > 0), null, { timeout: 60_000 });
    const d = await p.evaluate(() => Object.fromEntries(['recipes', 'ingredients', 'nutrients'].map((k) => [k, performance.getEntriesByName('orlune:cache-read:' + k)[0].duration])));
    for (const k of Object.keys(reads)) reads[k].push(d[k]);
  }
  line(`app start offline: ${n} recipes (${(chars / 1e6).toFixed(1)} M chars)`, reads.recipes);
  line(`app start offline: ${small.ingredients.length} ingredients`, reads.ingredients);
  line(`app start offline: nutrients`, reads.nutrients);
  await ctx.close();
}

await browser.close();
server.close();
