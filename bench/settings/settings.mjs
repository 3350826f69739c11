// The settings tab in headless Chromium against the built app (web/dist), with a large store:
// 200 schedule rows, 100 tasks, 100 alarms and 100 short-term goals (and 20 reading plans and
// 20 general plans). Times are taken inside the page with the real clock.
//   open: entering the settings tab from the Today tab (working copy ready, the view drawn
//     from it); with the style and layout pass it causes; and until the frame is out.
//   keystroke: one character typed into a field in the middle of a list (the input event: the
//     value into the working copy, its list saved, the parts that read it redrawn), with and
//     without style and layout; also leaving the field (the change event: the whole commit,
//     reminders re-armed, Today and the header redrawn).
//   drag: a schedule row carried over all 200 rows in steps of a third of a row; per step, the
//     pointer-move handler plus the frame's work (rows shifted) plus style and layout, against
//     the 16.7 ms a frame has at 60 frames per second; the press that starts the drag (rows
//     measured once) and the release (commit and redraw of the rows) on their own.
// Usage: node bench/settings/settings.mjs [runs]   (after `make build`); prints min, median, p90.
import { launchChromium, serveDist } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 100);
const server = await serveDist();
const NOW = new Date('2026-08-12T12:00:00+08:00');
const pad = (n) => String(n).padStart(2, '0');
const cats = ['学习', '运动', '娱乐', '休息', ''];
const days = ['每天', '工作日', '节假日'];
const store = {
  orlune_guide_seen_v1: true,
  orlune_profile_v1: { name: '苗苗', gender: '女', birthday: '2018-01-07', stage: '二年级', startDate: '2025-11-13' },
  orlune_schedule_v1: Array.from({ length: 200 }, (_, i) => ({
    time: `${pad(6 + Math.floor(i / 12))}:${pad((i * 5) % 60)}-${pad(6 + Math.floor(i / 12))}:${pad(((i * 5) % 60) + 4)}`,
    content: '作息内容第' + i + '项',
    emoji: '📚',
    type: cats[i % 5],
    day: days[i % 3],
  })),
  orlune_tasks_v1: Array.from({ length: 100 }, (_, i) => ({ id: 't' + (1700000000000 + i), name: '每日任务' + i, target: '≥30分钟', emoji: '✅' })),
  orlune_alarms_v1: Array.from({ length: 100 }, (_, i) => ({
    time: `${pad(6 + (i % 16))}:${pad((i * 7) % 60)}`,
    content: '提醒事项' + i,
    enabled: i % 10 !== 9,
    repeat: ['daily', 'weekday', 'weekend', 'once'][i % 4],
  })),
  orlune_shortterm_v1: Array.from({ length: 100 }, (_, i) => ({ date: `2026-${pad(1 + (i % 12))}-${pad(1 + (i % 28))}`, name: '短期目标' + i, pinned: i % 10 === 0 })),
  orlune_readingplans_v1: Array.from({ length: 20 }, (_, i) => ({ id: 'book' + i, name: '书' + i, mode: 'pages', daily: 10, total: 300, startDate: '2026-08-01' })),
  orlune_plans_v1: Array.from({ length: 20 }, (_, i) => ({ id: 'plan' + i, name: '计划' + i, unit: '个', daily: 10, total: 300, startDate: '2026-08-01' })),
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
await page.click('.nav-btn[data-tab="settings"]');
await page.waitForSelector('#setSchedule .sched-row[data-idx="199"]');

async function sample(body, n = runs) {
  const times = [];
  for (let i = 0; i < n + 5; i++) {
    const t = await page.evaluate(body);
    if (i >= 5) times.push(t);
  }
  return times;
}

/**
 * Entering the tab from Today: `stage` 0 = the drawing (the switch and the tab's entry, which
 * runs a few microtasks later), 1 = with the style and layout it causes, 2 = until the next frame
 * has been produced (a task queued from that frame's animation callback runs after its paint).
 */
const open = (stage) => `(async () => {
  window.switchTab('today');
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const t0 = __realNow();
  window.switchTab('settings');
  for (let i = 0; i < 5; i++) await Promise.resolve();
  if (${stage} >= 1) document.body.getBoundingClientRect();
  if (${stage} >= 2) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return __realNow() - t0;
})()`;

/** One character typed at the end of a field; every 20 characters the field starts over. */
const keystroke = (selector, layout) => `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  if (document.activeElement !== el) el.focus();
  const base = el.dataset.benchBase ?? (el.dataset.benchBase = el.value);
  const next = el.value.length - base.length >= 20 ? base : el.value + '字';
  const t0 = __realNow();
  el.value = next;
  el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: '字' }));
  ${layout ? 'document.body.getBoundingClientRect();' : ''}
  return __realNow() - t0;
})()`;

const leave = (selector) => `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  el.value = el.value + '字';
  el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: '字' }));
  const t0 = __realNow();
  el.dispatchEvent(new Event('change', { bubbles: true }));
  document.body.getBoundingClientRect();
  return __realNow() - t0;
})()`;

const results = [];
results.push(['open the tab (from Today): drawing', await sample(open(0))]);
results.push(['  with style and layout', await sample(open(1))]);
results.push(['  until the next frame is out (paint included)', await sample(open(2))]);
const fields = {
  'schedule content, row 100': '#setSchedule input[data-idx="100"][data-field="content"]',
  'schedule time, row 100 (share bar redrawn too)': '#setSchedule input[data-idx="100"][data-field="time"]',
  'task name, row 50': '#setTasks input[data-idx="50"][data-field="name"]',
  'goal name, row 50': '#setMilestones input[data-idx="50"][data-field="name"]',
};
for (const [label, sel] of Object.entries(fields)) {
  results.push([`keystroke: ${label}`, await sample(keystroke(sel, false))]);
  results.push([`  with style and layout`, await sample(keystroke(sel, true))]);
}
results.push(['leave a schedule field (whole commit, Today redrawn)', await sample(leave(fields['schedule content, row 100']), Math.min(runs, 40))]);
const typed = await page.evaluate(() => JSON.parse(localStorage.getItem('orlune_schedule_v1'))[100].content);
if (!typed.includes('字')) throw new Error('typing did not reach storage');

// ---- drag ------------------------------------------------------------------------------
const drag = await page.evaluate(async () => {
  const list = document.getElementById('setSchedule');
  const rows = [...list.querySelectorAll('.sched-row')];
  const handle = rows[0].querySelector('[data-drag]');
  const hr = handle.getBoundingClientRect();
  const x = hr.left + hr.width / 2;
  const y0 = hr.top + hr.height / 2;
  const rowH = rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top;
  const ev = (type, y) =>
    new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 7, pointerType: 'mouse', button: 0, buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, isPrimary: true });
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(__realNow())));
  handle.dispatchEvent(ev('pointerdown', y0));
  let t0 = __realNow();
  list.dispatchEvent(ev('pointermove', y0 + 6)); // passes the 5-pixel threshold: rows measured
  const begin = __realNow() - t0;
  await frame();
  const steps = [];
  let y = y0 + 6;
  const last = rows[rows.length - 1].getBoundingClientRect();
  const end = last.bottom - 2; // the lower half of the last row: the dragged row goes after it
  while (y < end) {
    y += rowH / 3;
    let tA = 0;
    requestAnimationFrame(() => (tA = __realNow())); // runs just before the drag's own frame work
    const h0 = __realNow();
    list.dispatchEvent(ev('pointermove', y));
    const handler = __realNow() - h0;
    const tB = await frame(); // after the drag's frame work
    const l0 = __realNow();
    document.body.getBoundingClientRect();
    steps.push(handler + (tB - tA) + (__realNow() - l0));
  }
  t0 = __realNow();
  list.dispatchEvent(ev('pointerup', end));
  document.body.getBoundingClientRect();
  const release = __realNow() - t0;
  const first = JSON.parse(localStorage.getItem('orlune_schedule_v1'))[199].content;
  return { begin, steps, release, first };
});
if (drag.first !== '作息内容第0项') throw new Error('the drag did not move the first row to the end: ' + drag.first);
results.push(['drag: the press becomes a drag (200 rows measured once)', [drag.begin]]);
results.push([`drag: one step (move handler + frame + style/layout), ${drag.steps.length} steps`, drag.steps]);
results.push(['drag: release (commit, rows drawn anew)', [drag.release]]);

const stat = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return [s[0], s[Math.floor(s.length / 2)], s[Math.floor(s.length * 0.9)]].map((x) => x.toFixed(2).padStart(8));
};
console.log(`Settings tab, ${runs} runs each; 200 schedule rows, 100 tasks, 100 alarms, 100 goals`);
console.log(`${''.padEnd(66)}      min   median      p90  (ms)`);
for (const [label, xs] of results) console.log(`${label.padEnd(66)} ${stat(xs).join(' ')}`);
await browser.close();
server.close();
