// First start offline to a drawn diet tab, in the built app in headless Chromium. Every run is
// a new browser context: empty storage, no device key, no cached catalogue, a cold HTTP cache.
// The service does not answer (the static server says 404 to every "/api/" request, which the
// app judges as it judges a failed request), so the tab draws from the snapshot shipped with the
// build. The parent taps "食谱" as soon as the start-up order has ended: the page taps it itself
// when the `orlune-ready` mark appears, so no round trip of the test driver is counted.
// Figures, in the page's own clock:
//   - navigation → drawn: from the start of navigation to the first page of breakfasts listed
//     (and the tab no longer marked busy);
//   - tap → drawn: from the tap to the same moment (loading the tab's code, the device key, the
//     failed downloads, the snapshot file, the drawing);
//   - navigation → painted: the next animation frame after "drawn".
// Usage: node bench/diet-offline/run.mjs [runs]   (after `make build`)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium, median, ms, pct, serveDist, web } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 25);
const GOAL_MS = 300;

const recipes = JSON.parse(readFileSync(join(web, '../service/catalogue/recipes.json'), 'utf8'));
const breakfasts = recipes.filter((r) => r.meal === 'breakfast' && !r.isSide).length;

/** Runs in the page before its scripts: taps the diet tab at the end of start-up, notes the times. */
function instrument() {
  localStorage.setItem('orlune_guide_seen_v1', 'true');
  const t = (window.__offlineBench = {});
  new PerformanceObserver((list) => {
    if (t.tap !== undefined || !list.getEntriesByName('orlune-ready').length) return;
    t.ready = performance.now();
    document.querySelector('.nav-btn[data-tab="check"]').click();
    t.tap = performance.now();
  }).observe({ type: 'mark', buffered: true });
  const drawn = () =>
    document.querySelector('#recBreakfast .rec-item') && document.getElementById('tab-check')?.getAttribute('aria-busy') !== 'true';
  new MutationObserver((_, observer) => {
    if (t.drawn !== undefined || t.tap === undefined || !drawn()) return;
    t.drawn = performance.now();
    observer.disconnect();
    requestAnimationFrame(() => (t.painted = performance.now()));
  }).observe(document, { subtree: true, childList: true, attributes: true });
}

const server = await serveDist();
const browser = await launchChromium();
const result = { ready: [], drawn: [], tapToDrawn: [], painted: [] };
let snapshotRequests = 0;

for (let i = 0; i < runs + 2; i++) {
  const context = await browser.newContext({ locale: 'zh-CN', timezoneId: 'Asia/Shanghai' });
  const page = await context.newPage();
  page.on('request', (r) => {
    if (/\/assets\/_catalogue-snapshot-[\w-]+\.js$/.test(new URL(r.url()).pathname)) snapshotRequests++;
  });
  await page.addInitScript(instrument);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__offlineBench?.painted !== undefined, null, { timeout: 30_000 });
  const t = await page.evaluate(() => window.__offlineBench);
  const pager = await page.locator('#recBreakfast .pager-text').textContent();
  if (!pager?.includes(`共 ${breakfasts} 道`)) throw new Error(`the tab did not draw the shipped catalogue: ${pager}`);
  await context.close();
  if (i < 2) continue; // two warm-up starts (the browser's own caches, not the page's)
  result.ready.push(t.ready);
  result.drawn.push(t.drawn);
  result.tapToDrawn.push(t.drawn - t.tap);
  result.painted.push(t.painted);
}
await browser.close();
server.close();

const line = (label, xs) =>
  console.log(`${label.padEnd(28)} median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}  max ${ms(Math.max(...xs))}`);
console.log(`first start offline, shipped catalogue (${breakfasts} breakfasts listed), ${runs} starts:`);
line('navigation → start-up done', result.ready);
line('tap → diet tab drawn', result.tapToDrawn);
line('navigation → diet tab drawn', result.drawn);
line('navigation → painted', result.painted);
console.log(`snapshot file requested ${snapshotRequests} times in ${runs + 2} starts (once per start)`);
const m = median(result.drawn);
console.log(`goal: navigation → drawn under ${GOAL_MS} ms median: ${m < GOAL_MS ? 'met' : 'NOT MET'} (${m.toFixed(1)} ms)`);
