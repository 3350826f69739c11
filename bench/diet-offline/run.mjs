// First start offline to a drawn diet tab, in the built app in headless Chromium. Every run is
// a new browser context: empty storage, no device key, no cached catalogue, a cold HTTP cache.
// Offline: the service does not answer (the bench's server says 404 to every "/api/" request,
// which the app judges as it judges a failed request), so the tab draws from the snapshot
// shipped with the build. For comparison, the same first start with the service answering the
// three catalogue requests with the same catalogue (the snapshot is then never loaded).
// The page taps "食谱" itself, so no round trip of the test driver is counted: in the first
// frame after the page's first paint (the earliest a parent could see the button), or, in a
// second offline series, as soon as the start-up order has ended (the `orlune-ready` mark),
// which is before the first paint.
// Figures, in the page's own clock:
//   - tap → drawn: from the tap to the first page of breakfasts listed and the tab no longer
//     marked busy (loading the tab's code, the failed download, the snapshot file, the drawing);
//   - tap → on screen: to the end of the frame that shows it (a task queued from the next
//     animation frame runs once that frame's style, layout and paint are done);
//   - snapshot file → in memory: the User Timing measure `orlune:snapshot-load`, from the tab
//     asking for the snapshot to the catalogues taken (the file may already be on its way);
//   - navigation → start-up done, navigation → drawn: from the start of navigation.
// The goal counts from the tap, once the page is painted: a first start cannot draw the diet
// tab before the parent has chosen it, and the time before that is the page's own start-up,
// which a new browser context on this machine does not even paint without any script within
// 300 ms (floor.mjs).
// Usage: node bench/diet-offline/run.mjs [runs]   (after `make build`)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createServer } from 'node:http';
import { launchChromium, median, ms, pct, serveDist, web } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 25);
const GOAL_MS = 300;

const catalogueFile = (name) => JSON.parse(readFileSync(join(web, '../service/catalogue', name + '.json'), 'utf8'));
const recipes = catalogueFile('recipes');
// What the service answers, for the comparison with the service reachable.
const answers = {
  '/api/recipes': JSON.stringify({ ok: true, list: recipes }),
  '/api/nutrients': JSON.stringify({ ok: true, data: catalogueFile('nutrients') }),
  '/api/ingredients': JSON.stringify({ ok: true, list: catalogueFile('ingredients') }),
};
const breakfasts = recipes.filter((r) => r.meal === 'breakfast' && !r.isSide).length;

/**
 * Runs in the page before its scripts: taps the diet tab at the end of start-up (or, with
 * `afterPaint`, in the first frame after the page's first paint, the earliest a parent could
 * see the button), notes the times. The watch for the drawn list starts at the tap, so that it
 * does not slow the start-up it follows.
 */
function instrument(afterPaint) {
  localStorage.setItem('orlune_guide_seen_v1', 'true');
  const t = (window.__offlineBench = {});
  const drawn = () =>
    document.querySelector('#recBreakfast .rec-item') && document.getElementById('tab-check')?.getAttribute('aria-busy') !== 'true';
  const tap = () => {
    new MutationObserver((_, observer) => {
      if (t.drawn !== undefined || !drawn()) return;
      t.drawn = performance.now();
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => (t.painted = performance.now());
        channel.port2.postMessage(null);
      });
    }).observe(document, { subtree: true, childList: true, attributes: true });
    document.querySelector('.nav-btn[data-tab="check"]').click();
    t.tap = performance.now();
  };
  const ready = () => performance.getEntriesByName('orlune-ready').length > 0;
  const painted = () => performance.getEntriesByType('paint').length > 0;
  new PerformanceObserver((_, observer) => {
    if (t.ready === undefined && ready()) t.ready = performance.now();
    if (t.tap !== undefined || !ready() || (afterPaint && !painted())) return;
    observer.disconnect();
    if (afterPaint) requestAnimationFrame(tap);
    else tap();
  }).observe({ entryTypes: ['mark', 'paint'] });
}

const dist = await serveDist();
// In front of the app's server: the three catalogue answers when the service is "reachable",
// 404 for every other "/api/" request, everything else passed on to the app's server.
let online = false;
const server = createServer(async (req, res) => {
  const path = new URL(req.url, 'http://x').pathname;
  if (online && answers[path]) return void res.writeHead(200, { 'content-type': 'application/json' }).end(answers[path]);
  if (path.startsWith('/api/')) return void res.writeHead(404).end();
  const upstream = await fetch(new URL(req.url, dist.url));
  const headers = Object.fromEntries(['content-type', 'cache-control'].map((h) => [h, upstream.headers.get(h) ?? '']));
  res.writeHead(upstream.status, headers).end(Buffer.from(await upstream.arrayBuffer()));
}).listen(0, '127.0.0.1');
await new Promise((r) => server.once('listening', r));
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();

async function measure(label, afterPaint = false) {
  const result = { ready: [], drawn: [], tapToDrawn: [], tapToPainted: [], snapshot: [] };
  let snapshotRequests = 0;
  for (let i = 0; i < runs + 2; i++) {
    const context = await browser.newContext({ locale: 'zh-CN', timezoneId: 'Asia/Shanghai' });
    const page = await context.newPage();
    page.on('request', (r) => {
      if (/\/assets\/_catalogue-snapshot-[\w-]+\.js$/.test(new URL(r.url()).pathname)) snapshotRequests++;
    });
    await page.addInitScript(instrument, afterPaint);
    await page.goto(url);
    await page.waitForFunction(() => window.__offlineBench?.painted !== undefined, null, { timeout: 60_000 });
    const t = await page.evaluate(() => ({
      ...window.__offlineBench,
      snapshot: performance.getEntriesByName('orlune:snapshot-load')[0]?.duration,
    }));
    const pager = await page.locator('#recBreakfast .pager-text').textContent();
    if (!pager?.includes(`共 ${breakfasts} 道`)) throw new Error(`the tab did not draw the whole catalogue: ${pager}`);
    await context.close();
    if (i < 2) continue; // two warm-up starts (the browser's own caches, not the page's)
    result.ready.push(t.ready);
    result.drawn.push(t.drawn);
    result.tapToDrawn.push(t.drawn - t.tap);
    result.tapToPainted.push(t.painted - t.tap);
    if (t.snapshot !== undefined) result.snapshot.push(t.snapshot);
  }
  const line = (name, xs) =>
    console.log(`  ${name.padEnd(30)} median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}  max ${ms(Math.max(...xs))}`);
  console.log(`${label} (${breakfasts} breakfasts listed), ${runs} first starts:`);
  line('navigation → start-up done', result.ready);
  line('tap → diet tab drawn', result.tapToDrawn);
  line('tap → on screen', result.tapToPainted);
  if (result.snapshot.length) line('snapshot file → in memory', result.snapshot);
  line('navigation → diet tab drawn', result.drawn);
  console.log(`  snapshot file requested ${snapshotRequests} times in ${runs + 2} starts`);
  return median(result.tapToPainted);
}

const offlineMedian = await measure('offline, shipped catalogue, tapped once the page is painted', true);
await measure('offline, shipped catalogue, tapped at the end of start-up (before the first paint)');
online = true;
await measure('service answering, same catalogue, tapped once the page is painted (for comparison)', true);
await browser.close();
server.close();
dist.close();
console.log(
  `goal: offline first start, tap once painted → diet tab on screen, under ${GOAL_MS} ms median: ${offlineMedian < GOAL_MS ? 'met' : 'NOT MET'} (${offlineMedian.toFixed(1)} ms)`,
);
