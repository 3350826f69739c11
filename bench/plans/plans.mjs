// The plans tab in headless Chromium against the built app (web/dist), with 50 reading plans
// and 20,000 reading log entries, and 50 general plans and 20,000 plan log entries, spread over
// two years. Times are taken inside the page with the real clock.
//   draw: entering the tab from Today (progress of every plan from its log, the automatic
//     finish check, both lists, the book and plan choices, both logs sorted by date); with the
//     style and layout it causes.
//   log: "＋ 记录" with an amount (entry appended, log saved, tab drawn anew).
//   delete: a ✕ in the log list (that entry found and removed, log saved, tab drawn anew).
// With ONE_HALF=1 the general plans and their log are left empty: 50 plans and 20,000 entries in
// all, the size the goal names.
// Usage: node bench/plans/plans.mjs [runs]   (after `make build`); prints min, median, p90.
import { launchChromium, serveDist } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 50);
const server = await serveDist();
const NOW = new Date('2026-08-12T12:00:00+08:00');
const pad = (n) => String(n).padStart(2, '0');
const dateKey = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const day = (n) => dateKey(new Date(2026, 7, 12 - n));
const modes = ['pages', 'chapters', 'time'];
// Totals large enough that no plan finishes by itself while the benchmark logs.
const books = Array.from({ length: 50 }, (_, i) => ({ id: 'book' + i, name: '书名' + i, mode: modes[i % 3], daily: 10, total: 100000, startDate: '2024-08-01' }));
const plans = Array.from({ length: 50 }, (_, i) => ({ id: 'plan' + i, name: '计划' + i, unit: '个', daily: 10, total: 100000, startDate: '2024-08-01' }));
const reading = Array.from({ length: 20000 }, (_, i) => ({ bookId: 'book' + (i % 50), date: day(Math.floor(i / 28)), amount: 1 + (i % 9) }));
const planLogs = Array.from({ length: 20000 }, (_, i) => ({ planId: 'plan' + (i % 50), date: day(Math.floor(i / 28)), amount: 1 + (i % 9) }));
const oneHalf = process.env.ONE_HALF === '1';
const store = {
  orlune_guide_seen_v1: true,
  orlune_readingplans_v1: books,
  orlune_plans_v1: oneHalf ? [] : plans,
  orlune_reading_v1: reading,
  orlune_planlogs_v1: oneHalf ? [] : planLogs,
};

const browser = await launchChromium();
const context = await browser.newContext({ timezoneId: 'Asia/Shanghai', locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
await page.route(/\/api\//, (r) => r.abort());
await page.addInitScript(() => {
  window.__realNow = performance.now.bind(performance);
});
await page.clock.setFixedTime(NOW);
await page.addInitScript((s) => {
  if (sessionStorage.getItem('seeded')) return;
  sessionStorage.setItem('seeded', '1');
  for (const [k, v] of Object.entries(s)) localStorage.setItem(k, JSON.stringify(v));
}, store);
await page.goto(server.url);
await page.waitForFunction(() => typeof window.switchTab === 'function');
await page.click('.nav-btn[data-tab="read"]');
await page.waitForSelector('#readingNow li');

async function sample(body, n = runs) {
  const times = [];
  for (let i = 0; i < n + 3; i++) {
    const t = await page.evaluate(body);
    if (i >= 3) times.push(t);
  }
  return times;
}

const draw = (layout) => `(async () => {
  window.switchTab('today');
  const t0 = __realNow();
  window.switchTab('read');
  for (let i = 0; i < 5; i++) await Promise.resolve();
  ${layout ? 'document.body.getBoundingClientRect();' : ''}
  return __realNow() - t0;
})()`;

const logOne = `(() => {
  const sel = document.getElementById('readBook');
  sel.value = sel.options[1].value;
  document.getElementById('readAmount').value = '3';
  const t0 = __realNow();
  document.querySelector('#readForm button[type="submit"], #readForm button').click();
  return __realNow() - t0;
})()`;

const deleteOne = `(() => {
  const t0 = __realNow();
  document.querySelector('#readLogList [data-del="0"]').click();
  return __realNow() - t0;
})()`;

const results = [];
results.push(['draw the tab', await sample(draw(false))]);
results.push(['  with style and layout', await sample(draw(true))]);
const before = await page.evaluate(() => JSON.parse(localStorage.getItem('orlune_reading_v1')).length);
results.push(['log an entry (save + tab drawn)', await sample(logOne)]);
results.push(['delete an entry (save + tab drawn)', await sample(deleteOne)]);
const after = await page.evaluate(() => JSON.parse(localStorage.getItem('orlune_reading_v1')).length);
if (after !== before) throw new Error(`logging and deleting as many entries should leave the log as long: ${before} → ${after}`);
const shown = await page.evaluate(() => document.querySelectorAll('#readLogList li').length);

const stat = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[0], s[Math.floor(s.length / 2)], s[Math.floor(s.length * 0.9)]].map((x) => x.toFixed(2).padStart(8));
};
console.log(`Plans tab, ${runs} runs each; ${oneHalf ? '50 plans, 20,000 log entries' : '50 + 50 plans, 20,000 + 20,000 log entries'} (${shown} log lines drawn per half)`);
console.log(`${''.padEnd(44)}      min   median      p90  (ms)`);
for (const [label, xs] of results) console.log(`${label.padEnd(44)} ${stat(xs).join(' ')}`);
await browser.close();
server.close();
