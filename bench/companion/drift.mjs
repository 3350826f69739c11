// The companion countdown in a hidden window: a real 25-minute focus phase in headless Chromium
// whose page is covered by another tab of the same window, so it is "hidden" and the browser
// throttles its timers (to one wake-up a minute after five minutes hidden). The browser is
// driven over the DevTools protocol directly: the test driver's own page emulation keeps every
// page "visible" and would hide the throttling. 60 s after the phase should have ended the page
// is brought to the front again; 1.5 s later the run is read from storage and compared with
// the clock:
//   drift = |expected seconds left in the break − seconds the app shows left|.
// The countdown's saves while hidden are counted (one per tick that changed the run), to show
// the throttling: a countdown that took one second off per tick would be that far behind.
// Usage: node --experimental-websocket bench/companion/drift.mjs [focusSeconds]   (after
// `make build`; default 1500, the whole phase; a smaller number only shortens the wait).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveDist } from '../lib.mjs';

const HIDDEN_FOR = Number(process.argv[2] ?? 1500) + 60;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const server = await serveDist();
const profile = mkdtempSync(join(tmpdir(), 'orlune-drift-'));
const chromium = spawn(
  process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync', '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'],
  { stdio: 'ignore' },
);
const portFile = join(profile, 'DevToolsActivePort');
while (!existsSync(portFile) || readFileSync(portFile, 'utf8').split('\n').length < 2) await sleep(100);
const [port, path] = readFileSync(portFile, 'utf8').trim().split('\n');
const ws = new WebSocket(`ws://127.0.0.1:${port}${path}`);
await new Promise((r) => ws.addEventListener('open', r));
let nextId = 0;
const waiting = new Map();
ws.addEventListener('message', (m) => {
  const d = JSON.parse(m.data);
  if (d.id && waiting.has(d.id)) waiting.get(d.id)(d);
});
function send(method, params = {}, sessionId) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    waiting.set(id, (d) => (waiting.delete(id), d.error ? reject(new Error(method + ': ' + d.error.message)) : resolve(d.result)));
    ws.send(JSON.stringify({ id, method, params, sessionId }));
  });
}

const { targetId: app } = await send('Target.createTarget', { url: 'about:blank' });
const { sessionId } = await send('Target.attachToTarget', { targetId: app, flatten: true });
async function run(expression) {
  const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.text + ' ' + (r.exceptionDetails.exception?.description ?? ''));
  return r.result.value;
}
async function until(expression) {
  for (let i = 0; i < 200 && !(await run(expression)); i++) await sleep(50);
}

await send('Page.enable', {}, sessionId);
// Counts the saves of the companion record (one per tick that changed it).
await send('Page.addScriptToEvaluateOnNewDocument', {
  source: `window.__saves = 0;
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) { if (k === 'orlune_companion_v1') window.__saves++; return set.call(this, k, v); };`,
}, sessionId);
await send('Page.navigate', { url: server.url }, sessionId);
await until(`document.readyState === 'complete'`);
await run(`localStorage.setItem('orlune_guide_seen_v1', 'true'); location.reload()`).catch(() => {});
await sleep(500);
await until(`typeof window.switchTab === 'function'`);
await run(`(async () => {
  const click = (s) => document.querySelector(s)?.click();
  const wait = async (ok) => {
    for (let i = 0; i < 400 && !ok(); i++) await new Promise((r) => setTimeout(r, 50));
  };
  click('.nav-btn[data-tab="timer"]');
  // The tab's code loads on first entry; clicks count once its handlers are in.
  await wait(() => (click('.role-btn[data-role="妈妈"]'), document.getElementById('currentCompanion')?.textContent));
  for (const s of ['数学', '语文']) {
    const sel = document.getElementById('planSubject');
    sel.value = s;
    sel.dispatchEvent(new Event('change', { bubbles: true }));
    click('#btnAddPlan');
  }
  await wait(() => document.querySelectorAll('#planList li').length === 2);
  click('#btnStartCompanion');
  await wait(() => JSON.parse(localStorage.getItem('orlune_companion_v1') ?? 'null')?.start);
})()`);
const start = await run(`JSON.parse(localStorage.getItem('orlune_companion_v1')).start`);

// Another tab of the same window in front: the app's page is hidden.
const { targetId: cover } = await send('Target.createTarget', { url: 'about:blank', newWindow: false });
await send('Target.activateTarget', { targetId: cover });
await sleep(500);
const state = await run('document.visibilityState');
const savesBefore = await run('window.__saves');
console.log(`page ${state} for ${HIDDEN_FOR} s ...`);
await sleep(HIDDEN_FOR * 1000 - 500);
const savesHidden = (await run('window.__saves')) - savesBefore;
await send('Target.activateTarget', { targetId: app });
await until(`document.visibilityState === 'visible'`);
await sleep(1500);
const seen = await run(`({
  now: Date.now(),
  run: JSON.parse(localStorage.getItem('orlune_companion_v1')),
  clock: document.getElementById('timerDisplay')?.textContent,
  mode: document.getElementById('timerMode')?.textContent,
})`);
const elapsed = (seen.now - start) / 1000;
const c = seen.run.cursor;
const expected = elapsed < 1500 ? { phase: 'study', remain: 1500 - elapsed } : { phase: 'break', remain: 300 - (elapsed - 1500) };
const drift = c.phase === expected.phase ? Math.abs(expected.remain - c.remain) : NaN;
console.log(JSON.stringify({ elapsed: elapsed.toFixed(1), savesWhileHidden: savesHidden, cursor: c, clock: seen.clock, mode: seen.mode, expected }, null, 1));
console.log(`drift: ${Number.isNaN(drift) ? 'wrong phase' : drift.toFixed(2) + ' s'} (goal < 1 s); countdown saves while hidden: ${savesHidden} in ${HIDDEN_FOR} s`);
ws.close();
chromium.kill();
server.close();
await sleep(300);
rmSync(profile, { recursive: true, force: true });
