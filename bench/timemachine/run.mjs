// The time machine with ten years of data, in headless Chromium on the built app's page and
// style sheets, with the tab's modules bundled from web/src (the app's own script is blocked so
// that one copy of the tab draws). The store: daily check-ins of 5 tasks, a height and weight
// record every week and a companion run every day for ten years ending today, 30 goals
// reached and 20 finished books: about 7,900 events, about 790 in one year.
//   derive + draw year timeline: the events derived and grouped anew, then "按年" clicked after
//     the timeline showed one month, so the year's cards are made afresh (the cost of showing
//     the year, as on a first entry);
//   of which deriving and of which drawing: the two halves measured on their own;
//   re-entry: the events derived anew and the year timeline drawn again with nothing changed;
//   calendar month: "‹" or "›" clicked (a month of daily events drawn with other values);
//   each also with the style and layout pass the drawing causes.
// Usage: node bench/timemachine/run.mjs [runs]   (after `make build`)
import { readdir, readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundleEntry, launchChromium, median, ms, pct, serveDist, web } from '../lib.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 60);
// The data ends today (the page runs on the real clock: a faked one slows every Date made).
const NOW = new Date();

function store() {
  const key = (d) =>
    `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  const tasks = Array.from({ length: 5 }, (_, i) => ({
    id: 't' + i,
    name: '每日任务' + i,
    target: '',
    emoji: '📖',
  }));
  const taskCheck = {};
  const history = [];
  const health = [];
  for (let n = 0; n < 3650; n++) {
    const d = new Date(NOW.getFullYear(), NOW.getMonth(), NOW.getDate() - n);
    const k = key(d);
    taskCheck[k] = Object.fromEntries(tasks.map((t, i) => [t.id, (n + i) % 3 !== 0]));
    history.push(
      n % 2
        ? { date: k, name: '小熊', total: 4, distract: 1, score: 85 }
        : {
            date: d.getTime() + 20 * 3600e3,
            name: '小兔',
            total: 3,
            distract: 0,
            score: 4,
          },
    );
    if (n % 7 === 0) health.push({ date: k, height: 110 + n / 100, weight: 20 + n / 300 });
  }
  const goals = Array.from({ length: 30 }, (_, i) => ({
    date: key(new Date(NOW.getFullYear() - 9 + (i % 10), i % 12, 10)),
    name: '目标' + i,
    pinned: i % 5 === 0,
  }));
  const milestoneDone = Object.fromEntries(goals.map((g) => [g.date + '||' + g.name, { done: true, date: g.date }]));
  const readingPlans = Array.from({ length: 20 }, (_, i) => ({
    id: 'book' + i,
    name: '书' + i,
    mode: 'pages',
    daily: 10,
    total: -200,
    startDate: key(new Date(NOW.getFullYear() - 9 + (i % 10), i % 12, 1)),
    finishDate: key(new Date(NOW.getFullYear() - 9 + (i % 10), i % 12, 25)),
  }));
  return {
    orlune_guide_seen_v1: true,
    orlune_profile_v1: {
      name: '苗苗',
      startDate: key(new Date(NOW.getFullYear() - 10, NOW.getMonth(), NOW.getDate() + 1)),
    },
    orlune_tasks_v1: tasks,
    orlune_taskcheck_v1: taskCheck,
    orlune_recipe_v1: {
      health: health.reverse(),
      stage: '6-12',
      weeks: {},
      weekOffset: 0,
      mealRatings: {},
    },
    orlune_companion_v1_history: history.reverse(),
    orlune_companion_v1_history_cleaned: '1',
    orlune_shortterm_v1: goals,
    orlune_milestone_v1: milestoneDone,
    orlune_readingplans_v1: readingPlans,
  };
}

// The built style sheet of the tab (a chunk of its own), put into the page with the bundle.
const assets = join(web, 'dist', 'assets');
let tabCss = '';
for (const f of await readdir(assets)) {
  if (!f.endsWith('.css')) continue;
  const text = await readFile(join(assets, f), 'utf8');
  if (text.includes('.tl-canvas')) tabCss = text;
}
if (!tabCss) throw new Error('the built app has no time machine style sheet: run `make build` first');
const bundle = await bundleEntry(join(here, 'entry.ts'));

const server = await serveDist();
const browser = await launchChromium();
const line = (label, xs) =>
  console.log(`${label.padEnd(52)} min ${ms(Math.min(...xs))}  median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}`);

for (const [width, height] of [
  [1280, 900],
  [390, 844],
]) {
  const context = await browser.newContext({
    timezoneId: 'Asia/Shanghai',
    locale: 'zh-CN',
    viewport: { width, height },
  });
  const page = await context.newPage();
  await page.route(/\/api\//, (r) => r.abort());
  await page.route(/\/assets\/.*\.js$/, (r) => r.abort());
  await page.addInitScript(() => {
    window.__realNow = performance.now.bind(performance);
  });
  const seed = store();
  await page.addInitScript((s) => {
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  }, seed);
  await page.goto(server.url);
  await page.addStyleTag({ content: tabCss });
  await page.addScriptTag({ content: bundle });
  const info = await page.evaluate(() => {
    Bench.loadAppState();
    for (const p of document.querySelectorAll('.tab-panel')) p.classList.remove('active');
    document.getElementById('tab-growth').classList.add('active');
    Bench.installTab();
    Bench.showTimeMachine();
    return {
      cards: document.querySelectorAll('#timeline .tl-card').length,
      width: document.getElementById('timeline').clientWidth,
    };
  });

  const sample = async (body) => {
    const times = [];
    for (let i = 0; i < runs + 5; i++) {
      const t = await page.evaluate(typeof body === 'function' ? body(i) : body);
      if (i >= 5) times.push(t);
    }
    return times;
  };
  const click = (sel) => `document.querySelector('${sel}').dispatchEvent(new MouseEvent('click', { bubbles: true }))`;
  const deriveAndYear = (layout) => `(() => {
    ${click('.tl-mode[data-mode="month"]')};
    document.body.getBoundingClientRect();
    const t0 = __realNow();
    Bench.refreshEvents();
    ${click('.tl-mode[data-mode="year"]')};
    ${layout ? 'document.body.getBoundingClientRect();' : ''}
    return __realNow() - t0;
  })()`;
  const drawYear = `(() => {
    ${click('.tl-mode[data-mode="month"]')};
    document.body.getBoundingClientRect();
    const t0 = __realNow();
    ${click('.tl-mode[data-mode="year"]')};
    return __realNow() - t0;
  })()`;
  const reentry = `(() => { const t0 = __realNow(); Bench.refreshEvents(); Bench.renderTimeline(); return __realNow() - t0; })()`;
  const deriveOnly = `(() => { const t0 = __realNow(); Bench.refreshEvents(); return __realNow() - t0; })()`;
  const month = (layout) => (i) => `(() => {
    const t0 = __realNow();
    ${click(i % 2 ? '#calNext' : '#calPrev')};
    ${layout ? 'document.body.getBoundingClientRect();' : ''}
    return __realNow() - t0;
  })()`;

  console.log(`\nwidth ${width}: ${info.cards} cards in the year (drawing area ${info.width} px), ${runs} runs each`);
  line('derive + draw year timeline (cards made)', await sample(deriveAndYear(false)));
  line('  the same with style and layout', await sample(deriveAndYear(true)));
  line('  of which deriving and grouping', await sample(deriveOnly));
  line('  of which drawing the year (cards made)', await sample(drawYear));
  line('re-entry: derive + year timeline, nothing changed', await sample(reentry));
  await page.evaluate(() => document.querySelector('.tm-view-btn[data-view="calendar"]').click());
  line('calendar month ("‹"/"›")', await sample(month(false)));
  line('  the same with style and layout', await sample(month(true)));
  const icons = await page.evaluate(() => document.querySelector('#calGrid [data-day] .cal-icons')?.textContent);
  if (!icons) throw new Error('the calendar drew no icons');
  await context.close();
}
await browser.close();
server.close();
