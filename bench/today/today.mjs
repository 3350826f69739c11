// The Today tab in headless Chromium against the built app (web/dist), with a large store:
// 10 years of daily check-ins for 20 tasks (all done, so every streak walks the ten years),
// 50 alarms and 100 short-term goals (10 pinned).
//   renderToday: one whole drawing of the tab (the "today" tab entry, as switchTab runs it),
//     a) with nothing changed, b) with every value changed (the clock moved to another week),
//     c) as b) plus the style and layout work the browser does for it.
//   tick to paint: from a click on a task's box to the next paint (a frame callback asked for
//     before the click posts a message, which arrives after that frame is painted); the
//     check-in map is written in the task after that paint, outside this time.
//   tick: one click on a task's box (handler, week card, counter; the save is deferred); also
//     with a store holding only this week's check-ins, which shows what the tab itself costs
//     apart from writing a large map, and the two parts of that write measured on their own.
// Usage: node bench/today/today.mjs [runs]   (after `make build`); prints min, median and p90.
import { launchChromium, serveDist } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 200);
const server = await serveDist();

/** Wednesday noon, and the Wednesday noon a week later (Shanghai time). */
const DAY_A = new Date('2026-08-12T12:00:00+08:00');
const DAY_B = new Date('2026-08-19T12:00:00+08:00');

/** The store; `days` of daily check-ins ending on 2026-08-19. */
function store(days) {
  const key = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  const tasks = Array.from({ length: 20 }, (_, i) => ({ id: 't' + (1700000000000 + i), name: '每日任务' + i, target: '≥30分钟', emoji: '📖' }));
  const taskCheck = {};
  for (let n = 0; n < days; n++) taskCheck[key(new Date(2026, 7, 19 - n))] = Object.fromEntries(tasks.map((t) => [t.id, true]));
  const repeats = ['daily', 'weekday', 'weekend', 'once'];
  const alarms = Array.from({ length: 50 }, (_, i) => ({
    time: `${String(6 + Math.floor(i / 4)).padStart(2, '0')}:${String((i * 15) % 60).padStart(2, '0')}`,
    content: '提醒事项' + i,
    enabled: i % 10 !== 9,
    repeat: repeats[i % 4],
  }));
  const goals = Array.from({ length: 100 }, (_, i) => ({ date: key(new Date(2026, 7, 1 + i * 3)), name: '短期目标' + i, pinned: i % 10 === 0 }));
  const milestoneDone = Object.fromEntries(goals.filter((_, i) => i % 3 === 0).map((g) => [g.date + '||' + g.name, { done: true, date: '2026-08-01' }]));
  return {
    orlune_tasks_v1: tasks,
    orlune_taskcheck_v1: taskCheck,
    orlune_alarms_v1: alarms,
    orlune_shortterm_v1: goals,
    orlune_milestone_v1: milestoneDone,
    orlune_guide_seen_v1: true,
  };
}

const browser = await launchChromium();

async function openWith(values) {
  const context = await browser.newContext({ timezoneId: 'Asia/Shanghai', locale: 'zh-CN', viewport: { width: 1300, height: 1000 } });
  const page = await context.newPage();
  await page.route(/\/api\//, (r) => r.abort());
  // The page clock fakes performance.now() too: keep the real one for the measurements.
  await page.addInitScript(() => {
    window.__realNow = performance.now.bind(performance);
  });
  await page.clock.setFixedTime(DAY_A);
  await page.addInitScript((s) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, JSON.stringify(v));
  }, values);
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.switchTab === 'function');
  return page;
}

/** Runs `body` in the page `runs` times after 5 warm-ups; returns the timings in ms. */
async function sample(page, body, setup) {
  const times = [];
  for (let i = 0; i < runs + 5; i++) {
    if (setup) await setup(i);
    const t = await page.evaluate(body);
    if (i >= 5) times.push(t);
  }
  return times;
}

const draw = `(() => { const t0 = __realNow(); window.switchTab('today'); return __realNow() - t0; })()`;
const drawAndLayout = `(() => { const t0 = __realNow(); window.switchTab('today'); document.body.getBoundingClientRect(); return __realNow() - t0; })()`;
const tick = `(() => {
  const box = document.querySelector('#taskList input[data-task]');
  const t0 = __realNow();
  box.click();
  return __realNow() - t0;
})()`;
const tickToPaint = `new Promise((resolve) => {
  const box = document.querySelector('#taskList input[data-task]');
  const t0 = __realNow();
  // Asked for before the click, so this frame callback runs before the app's own (the write).
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(__realNow() - t0);
    channel.port2.postMessage(null);
  });
  box.click();
})`;
const writeParts = `(() => {
  const value = JSON.parse(localStorage.getItem('orlune_taskcheck_v1'));
  const t0 = __realNow();
  const text = JSON.stringify(value);
  const t1 = __realNow();
  localStorage.setItem('orlune_taskcheck_v1', text);
  return [t1 - t0, __realNow() - t1];
})()`;

const results = [];
const large = await openWith(store(3650));
const mapChars = await large.evaluate(() => localStorage.getItem('orlune_taskcheck_v1').length);
const streak = await large.locator('#streakCount').textContent();
const moveClock = (i) => large.clock.setFixedTime(i % 2 ? DAY_B : DAY_A);
results.push(['renderToday, nothing changed', await sample(large, draw)]);
results.push(['renderToday, every value changed', await sample(large, draw, moveClock)]);
results.push(['renderToday, every value changed, with style and layout', await sample(large, drawAndLayout, moveClock)]);
await large.clock.setFixedTime(DAY_A);
await large.evaluate(draw);
// Each tick starts once the previous tick's write is done, as a person's next click would.
const written = (page) => () =>
  page.waitForFunction(() => {
    const box = document.querySelector('#taskList input[data-task]');
    const day = JSON.parse(localStorage.getItem('orlune_taskcheck_v1') ?? '{}')['2026-08-12'] ?? {};
    return (day[box.dataset.task] ?? false) === box.checked;
  });
results.push(['tick a box: click to next paint', await sample(large, tickToPaint, written(large))]);
results.push(['tick a box: handler (week card + counter; write deferred)', await sample(large, tick)]);
// The deferred write of the last tick has come by now: the box's state is in storage.
await large.waitForTimeout(600);
const lastTick = await large.evaluate(() => {
  const box = document.querySelector('#taskList input[data-task]');
  return JSON.parse(localStorage.getItem('orlune_taskcheck_v1'))['2026-08-12'][box.dataset.task] === box.checked;
});
if (!lastTick) throw new Error('the deferred write of a tick did not reach storage');
const split = await sample(large, writeParts);
results.push(['  the save alone: JSON text of the whole map', split.map((x) => x[0])]);
results.push(['  the save alone: storage write of that text', split.map((x) => x[1])]);
const saved = await large.evaluate(() => JSON.parse(localStorage.getItem('orlune_taskcheck_v1'))['2026-08-12']);
if (!saved || Object.keys(saved).length !== 20) throw new Error('the ticks did not reach storage');

const small = await openWith(store(7));
results.push(['tick a box, store with this week only: click to next paint', await sample(small, tickToPaint, written(small))]);

const stat = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[0], s[Math.floor(s.length / 2)], s[Math.floor(s.length * 0.9)]].map((x) => x.toFixed(2).padStart(8));
};
console.log(`Today tab, ${runs} runs each; check-in map ${(mapChars / 1e6).toFixed(2)} M characters; streak shown ${streak} days`);
console.log(`${''.padEnd(58)}      min   median      p90  (ms)`);
for (const [label, xs] of results) console.log(`${label.padEnd(58)} ${stat(xs).join(' ')}`);
await browser.close();
server.close();
