// What a first start costs before any of the app's code runs: navigation → first paint in a new
// browser context (empty profile, cold caches, a new renderer) for
//   - a one-line page of Chinese text;
//   - the app's own page with its style sheet but without its script (the markup every start
//     draws, with nothing of the app running);
//   - the app itself (its start-up order ended: User Timing mark `orlune-ready`).
// The first two are written next to a copy of the build, which is served as bench/lib.mjs
// serves the app. Usage: node bench/diet-offline/floor.mjs [runs]   (after `make build`)
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium, median, ms, pct, serveDist, web } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 15);
const root = mkdtempSync(join(tmpdir(), 'orlune-floor-'));
cpSync(join(web, 'dist'), root, { recursive: true });
const index = readFileSync(join(root, 'index.html'), 'utf8');
const withoutScript = index.replace(/<script type="module"[^>]*><\/script>/, '');
if (withoutScript === index) throw new Error('the built page has no module script to leave out');
writeFileSync(join(root, 'markup-only.html'), withoutScript);
writeFileSync(
  join(root, 'one-line.html'),
  '<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>x</title><p>你好，世界</p></html>',
);
process.env.ORLUNE_BENCH_DIST = root; // read by serveDist
const dist = await serveDist();
const browser = await launchChromium();

const pages = [
  ['a one-line page', 'one-line.html'],
  ["the app's page and style sheet, no script", 'markup-only.html'],
  ['the app', ''],
];
try {
  console.log(`navigation → first paint, new browser context each time, ${runs} starts (median / p90):`);
  for (const [label, path] of pages) {
    const paint = [];
    const ready = [];
    for (let i = 0; i < runs + 2; i++) {
      const context = await browser.newContext({ locale: 'zh-CN', timezoneId: 'Asia/Shanghai' });
      const page = await context.newPage();
      await page.addInitScript(() => localStorage.setItem('orlune_guide_seen_v1', 'true'));
      await page.goto(dist.url + path);
      await page.waitForFunction(() => performance.getEntriesByType('paint').length > 0 && document.readyState === 'complete');
      const t = await page.evaluate(() => ({
        paint: performance.getEntriesByType('paint')[0].startTime,
        ready: performance.getEntriesByName('orlune-ready')[0]?.startTime,
      }));
      await context.close();
      if (i < 2) continue; // warm-up starts (the browser's own caches, not the page's)
      paint.push(t.paint);
      if (t.ready !== undefined) ready.push(t.ready);
    }
    let line = `  ${label.padEnd(44)} ${ms(median(paint))} / ${ms(pct(paint, 0.9))}`;
    if (ready.length) line += `   (start-up done ${ms(median(ready))})`;
    console.log(line);
  }
} finally {
  await browser.close();
  dist.close();
  rmSync(root, { recursive: true, force: true });
}
