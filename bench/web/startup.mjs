// Start-up of the built web app in headless Chromium: time from navigation to the end of the
// start-up order (header and Today tab drawn), with an empty store and with a large store
// (10 years of daily check-ins for 10 tasks, 5,000 reading and plan log entries).
// Usage: node bench/web/startup.mjs [runs]   (after `make build`)
import { launchChromium, serveDist } from '../lib.mjs';

const runs = Number(process.argv[2] ?? 25);

const server = await serveDist();
const url = server.url;

function largeStore() {
  const taskIds = ['hw', 'math', 'write', 'read', 'sport', 'screen', 't1', 't2', 't3', 't4'];
  const tasks = taskIds.map((id, i) => ({ id, name: '任务' + i, target: '1页', emoji: '✅' }));
  const taskCheck = {};
  const start = new Date();
  for (let n = 0; n < 3650; n++) {
    const d = new Date(start.getFullYear(), start.getMonth(), start.getDate() - n);
    const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    taskCheck[key] = Object.fromEntries(taskIds.map((id, i) => [id, (n + i) % 7 !== 0]));
  }
  const reading = [];
  const planLogs = [];
  for (let i = 0; i < 2500; i++) {
    reading.push({ bookId: 'book1', date: '2020-01-01', amount: 10 });
    planLogs.push({ planId: 'pln1', date: '2020-01-01', amount: 100 });
  }
  return {
    orlune_tasks_v1: JSON.stringify(tasks),
    orlune_taskcheck_v1: JSON.stringify(taskCheck),
    orlune_reading_v1: JSON.stringify(reading),
    orlune_planlogs_v1: JSON.stringify(planLogs),
    orlune_guide_seen_v1: 'true',
  };
}

const browser = await launchChromium();

async function measure(label, store) {
  const times = [];
  const context = await browser.newContext();
  const page = await context.newPage();
  // No request routing: it would switch the HTTP cache off. Service requests reach the static
  // server, which answers 404 at once, so only the local start-up is measured.
  await page.goto(url);
  await page.evaluate((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, store);
  const bytes = await page.evaluate(() => Object.values({ ...localStorage }).reduce((n, v) => n + v.length, 0));
  for (let i = 0; i < runs + 2; i++) {
    await page.reload();
    await page.waitForFunction(() => performance.getEntriesByName('orlune-ready').length > 0);
    const t = await page.evaluate(() => performance.getEntriesByName('orlune-ready')[0].startTime);
    if (i >= 2) times.push(t); // two warm-up loads
  }
  await context.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const p90 = times[Math.floor(times.length * 0.9)];
  console.log(`${label.padEnd(12)} store ${(bytes / 1024).toFixed(0).padStart(6)} KiB  median ${median.toFixed(1)} ms  p90 ${p90.toFixed(1)} ms  (${runs} loads)`);
}

await measure('empty store', { orlune_guide_seen_v1: 'true' });
await measure('large store', largeStore());
await browser.close();
server.close();
