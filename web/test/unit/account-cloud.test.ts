import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountResult } from '../../src/account/client';
import { CLOUD_ITEMS, type CloudCall, pullFromCloud, pushToCloud } from '../../src/account/mineCloud';
import { subscribe } from '../../src/core/hooks';
import { KEY_COMPANION_HISTORY, PART_KEYS } from '../../src/core/keys';
import { resetToSample } from '../../src/core/sample';
import { AppState, loadAppState } from '../../src/core/state';

const NOW = new Date(2026, 11, 14, 10, 0).getTime();

const ok = (answer: Record<string, unknown> = {}): AccountResult => ({
  ok: true,
  status: 200,
  answer: { ok: true, ...answer },
});
const refused = (error = 'network'): AccountResult => ({ ok: false, status: 0, error, answer: {} });

/**
 * A stand-in for the account routine holding a cloud copy: `sync` answers the account, each
 * item answers what the copy holds (absent: no data), and items named in `failing` fail.
 */
function cloud(held: Record<string, unknown>, failing: string[] = [], sync: AccountResult = ok({ numId: '100234' })) {
  const calls: Array<{ path: string; body?: Record<string, unknown> }> = [];
  const call: CloudCall = (path, body) => {
    calls.push({ path, body });
    if (path === 'sync') return Promise.resolve(sync);
    const kind = path.startsWith('data?kind=') ? path.slice('data?kind='.length) : String(body?.kind);
    if (failing.includes(kind)) return Promise.resolve(refused());
    return Promise.resolve(body ? ok() : ok({ data: held[kind] ?? null }));
  };
  return { call, calls };
}

let rearmed = 0;
subscribe('rescheduleReminders', () => rearmed++);

beforeEach(() => {
  loadAppState(NOW);
  resetToSample(NOW);
  AppState.mine.anonId = 'ACCT2345';
  AppState.mine.username = 'mum';
  rearmed = 0;
});

afterEach(() => vi.restoreAllMocks());

describe('cloud push', () => {
  it('sends the fourteen items in order, with the history as a list, never the mine record', async () => {
    localStorage.setItem(KEY_COMPANION_HISTORY, 'not json');
    const { call, calls } = cloud({});
    expect(await pushToCloud(call)).toBe('已同步到云端');
    expect(calls.map((c) => c.body?.kind)).toEqual([...CLOUD_ITEMS]);
    expect(calls.every((c) => c.path === 'data' && c.body?.anonId === 'ACCT2345')).toBe(true);
    expect(calls.find((c) => c.body?.kind === 'companionHistory')?.body?.data).toEqual([]);
    expect(calls.find((c) => c.body?.kind === 'tasks')?.body?.data).toEqual(AppState.tasks);
    expect(JSON.stringify(calls)).not.toContain('"mine"');
  });

  it.each([
    [[], '已同步到云端'],
    [['tasks', 'recipe'], '同步完成（部分失败）'],
    [[...CLOUD_ITEMS], '同步失败，请稍后重试'],
  ])('with %j failing says %s', async (failing, message) => {
    expect(await pushToCloud(cloud({}, failing).call)).toBe(message);
  });
});

describe('cloud pull', () => {
  it('replaces exactly the items the copy holds, repaired like an import, and re-arms the reminders', async () => {
    const scheduleBefore = structuredClone(AppState.schedule);
    const history = [
      { date: '2026-12-13', name: '数学', total: 50, distract: 0, score: 95, start: '', end: '', note: '' },
    ];
    const { call } = cloud({
      tasks: [{ id: 't1', name: '练琴', target: '', emoji: '🎹' }, 'not a task'],
      alarms: [{ time: '07:10', content: '起床' }, null],
      companionHistory: history,
    });
    const outcome = await pullFromCloud(call);
    expect(outcome).toEqual({ message: '已从云端拉取 3 项数据', replaced: true, accountRead: true });
    expect(AppState.tasks).toEqual([{ id: 't1', name: '练琴', target: '', emoji: '🎹' }]);
    expect(AppState.alarms).toEqual([
      { time: '07:10', content: '起床', enabled: true, repeat: 'daily' },
      { time: '', content: '', enabled: true, repeat: 'daily' },
    ]);
    expect(JSON.parse(localStorage.getItem(PART_KEYS.alarms)!)).toEqual(AppState.alarms);
    expect(JSON.parse(localStorage.getItem(KEY_COMPANION_HISTORY)!)).toEqual(history);
    expect(AppState.schedule).toEqual(scheduleBefore);
    expect(AppState.mine.numId).toBe('100234');
    expect(rearmed).toBe(1);
  });

  it('takes what came when some items fail, and says so', async () => {
    const { call } = cloud({ tasks: [], plans: [] }, ['schedule', 'recipe']);
    expect((await pullFromCloud(call)).message).toBe('已拉取 2 项，部分受限');
    expect(AppState.tasks).toEqual([]);
  });

  it('an item that cannot be its part is not taken and counts as failed', async () => {
    const tasksBefore = structuredClone(AppState.tasks);
    const { call } = cloud({ tasks: 'oops', plans: [], recipe: [1, 2], companionHistory: { a: 1 } });
    expect((await pullFromCloud(call)).message).toBe('已拉取 1 项，部分受限');
    expect(AppState.tasks).toEqual(tasksBefore);
    expect(AppState.plans).toEqual([]);
  });

  it.each([
    ['the account cannot be read', cloud({ tasks: [] }, [], refused('timeout')), '云端未就绪，请稍后重试'],
    ['every item fails', cloud({ tasks: [] }, [...CLOUD_ITEMS]), '拉取失败，本机数据未改动，请稍后重试'],
    ['the copy is empty', cloud({}), '云端暂无数据'],
  ])('changes no record when %s', async (_, { call }, message) => {
    const before = JSON.stringify({ ...AppState, mine: null });
    const storedBefore = { ...localStorage };
    delete storedBefore[PART_KEYS.mine];
    const outcome = await pullFromCloud(call);
    expect(outcome.message).toBe(message);
    expect(outcome.replaced).toBe(false);
    expect(JSON.stringify({ ...AppState, mine: null })).toBe(before);
    for (const [k, v] of Object.entries(storedBefore)) expect(localStorage.getItem(k)).toBe(v);
    expect(rearmed).toBe(0);
  });

  it('a full storage puts every part back and says so', async () => {
    const before = JSON.stringify(AppState.tasks);
    const real = localStorage.setItem.bind(localStorage);
    vi.spyOn(localStorage, 'setItem').mockImplementation((key: string, value: string) => {
      if (key === PART_KEYS.plans) throw new DOMException('full', 'QuotaExceededError');
      real(key, value);
    });
    const outcome = await pullFromCloud(cloud({ tasks: [], plans: [] }).call);
    expect(outcome).toMatchObject({ message: '存储空间不足，云端数据未能保存', replaced: false });
    expect(JSON.stringify(AppState.tasks)).toBe(before);
    expect(localStorage.getItem(PART_KEYS.tasks)).toBe(before);
  });

  it('is not applied when the device signed out while it ran', async () => {
    const tasksBefore = structuredClone(AppState.tasks);
    const { call: inner } = cloud({ tasks: [] });
    const call: CloudCall = async (path, body) => {
      if (path.startsWith('data?')) AppState.mine.anonId = 'GUEST234';
      return inner(path, body);
    };
    expect((await pullFromCloud(call)).replaced).toBe(false);
    expect(AppState.tasks).toEqual(tasksBefore);
  });
});
