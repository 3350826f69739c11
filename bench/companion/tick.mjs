// One tick of the companion countdown in headless Chromium against the built app (web/dist):
// a focus run is started and left to count for [ticks] seconds of real time; every one-second
// callback that saved the companion record is timed (the seconds that passed taken off the
// run, the record saved, the clock and phase line redrawn), and again with the style and
// layout that its redraw causes. The store also holds a year of companion history, plans and a
// schedule, as a family's would.
// Usage: node bench/companion/tick.mjs [ticks]   (after `make build`); prints min, median, p90.
import { launchChromium, serveDist } from '../lib.mjs';

const ticks = Number(process.argv[2] ?? 60);
const server = await serveDist();
const browser = await launchChromium();
const context = await browser.newContext({ timezoneId: 'Asia/Shanghai', locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
await page.route(/\/api\//, (r) => r.abort());
const history = Array.from({ length: 365 }, (_, i) => {
  const d = new Date(2026, 0, 1 + i).getTime();
  return { date: d, start: d + 9 * 3600e3, end: d + 10 * 3600e3, total: 2, distract: 1, score: 4, name: '妈妈', note: '一起读书' };
});
await page.addInitScript((h) => {
  if (!sessionStorage.getItem('seeded')) {
    sessionStorage.setItem('seeded', '1');
    localStorage.setItem('orlune_guide_seen_v1', 'true');
    localStorage.setItem('orlune_companion_v1_history_cleaned', '1');
    localStorage.setItem('orlune_companion_v1_history', JSON.stringify(h));
  }
  // Times every one-second callback that saved the companion record.
  window.__ticks = [];
  let saved = false;
  const set = Storage.prototype.setItem;
  Storage.prototype.setItem = function (k, v) {
    if (k === 'orlune_companion_v1') saved = true;
    return set.call(this, k, v);
  };
  const every = window.setInterval.bind(window);
  window.setInterval = (fn, ms, ...rest) =>
    every(
      ms === 1000
        ? (...a) => {
            saved = false;
            const t0 = performance.now();
            fn(...a);
            const t1 = performance.now();
            if (!saved) return;
            document.body.getBoundingClientRect();
            window.__ticks.push([t1 - t0, performance.now() - t0]);
          }
        : fn,
      ms,
      ...rest,
    );
}, history);
await page.goto(server.url);
await page.waitForFunction(() => typeof window.switchTab === 'function');
await page.click('.nav-btn[data-tab="timer"]');
await page.click('.role-btn[data-role="妈妈"]');
await page.waitForFunction(() => document.getElementById('currentCompanion')?.textContent);
for (const s of ['数学', '语文', '英语']) {
  await page.selectOption('#planSubject', s);
  await page.fill('#planCount', '3');
  await page.click('#btnAddPlan');
}
await page.click('#btnStartCompanion');
await page.waitForFunction((n) => window.__ticks.length >= n, ticks + 3, { timeout: (ticks + 60) * 1000, polling: 1000 });
const all = (await page.evaluate(() => window.__ticks)).slice(3);
const clock = await page.locator('#timerDisplay').textContent();

const stat = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[0], s[Math.floor(s.length / 2)], s[Math.floor(s.length * 0.9)]].map((x) => x.toFixed(2).padStart(8));
};
console.log(`Companion countdown, ${all.length} ticks (clock then at ${clock})`);
console.log(`${''.padEnd(44)}      min   median      p90  (ms)`);
console.log(`${'tick: save + clock and phase line'.padEnd(44)} ${stat(all.map((x) => x[0])).join(' ')}`);
console.log(`${'  with style and layout'.padEnd(44)} ${stat(all.map((x) => x[1])).join(' ')}`);
await browser.close();
server.close();
