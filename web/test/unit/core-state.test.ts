import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DefaultSettings } from '../../src/core/defaults';
import { PART_KEYS } from '../../src/core/keys';
import { AppState, hasNoUserData, isFreshInstall, loadAppState, normaliseAlarms } from '../../src/core/state';
import { hasValue, loadValue, saveValue } from '../../src/core/storage';

const NOW = new Date(2026, 11, 14, 9, 30).getTime();

describe('reading and writing values', () => {
  it.each([
    ['missing key', undefined, 'fb'],
    ['empty text', '', 'fb'],
    ['text that is not JSON', '{oops', 'fb'],
    ['the text null', 'null', null],
    ['a JSON list', '[1,2]', [1, 2]],
    ['a JSON text', '"cool"', 'cool'],
  ])('%s', (_label, stored, expected) => {
    if (stored !== undefined) localStorage.setItem('k', stored);
    expect(loadValue('k', 'fb')).toEqual(expected);
    expect(hasValue('k')).toBe(stored !== undefined);
  });

  it('writes the whole value as JSON and reports a refused write as false', () => {
    expect(saveValue('k', { a: [1] })).toBe(true);
    expect(localStorage.getItem('k')).toBe('{"a":[1]}');
    const spy = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    try {
      expect(saveValue('k', { a: [2] })).toBe(false);
    } finally {
      spy.mockRestore();
    }
    expect(localStorage.getItem('k')).toBe('{"a":[1]}');
  });
});

describe('normaliseAlarms', () => {
  it.each([
    ['not a list', { time: '07:00' }, []],
    ['null', null, []],
    ['only a time', [{ time: '07:30' }], [{ time: '07:30', content: '', enabled: true, repeat: 'daily' }]],
    [
      'enabled as text "no" stays on',
      [{ time: '08:00', enabled: 'no' }],
      [{ time: '08:00', content: '', enabled: true, repeat: 'daily' }],
    ],
    [
      'enabled false',
      [{ time: '08:00', content: 'x', enabled: false, repeat: 'once', extra: 1 }],
      [{ time: '08:00', content: 'x', enabled: false, repeat: 'once' }],
    ],
    [
      'holes and junk elements',
      [null, 5],
      [
        { time: '', content: '', enabled: true, repeat: 'daily' },
        { time: '', content: '', enabled: true, repeat: 'daily' },
      ],
    ],
  ])('%s', (_label, input, expected) => {
    expect(normaliseAlarms(input)).toEqual(expected);
  });
});

describe('loading AppState', () => {
  beforeEach(() => localStorage.clear());

  it('first start: defaults in memory, only the mine record stored, fresh-install flag set', () => {
    loadAppState(NOW);
    expect(AppState.schedule).toEqual(DefaultSettings.schedule);
    expect(AppState.schedule).not.toBe(DefaultSettings.schedule);
    expect(AppState.tasks.map((t) => t.id)).toEqual(['hw', 'math', 'write', 'read', 'sport', 'screen']);
    expect(AppState.alarms).toHaveLength(6);
    expect(AppState.shortTermMilestones).toEqual(
      DefaultSettings.shortTermMilestones.map((g) => ({ date: g.date, name: g.name })),
    );
    expect(AppState.recipe).toEqual({ health: [], stage: '6-12', weeks: {}, weekOffset: 0, mealRatings: {} });
    expect(isFreshInstall()).toBe(true);
    const stored = Object.values(PART_KEYS).filter((k) => localStorage.getItem(k) !== null);
    expect(stored).toEqual([PART_KEYS.mine]);
    expect(AppState.mine.anonId).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{8}$/);
    expect(AppState.mine.firstUseDate).toBe(NOW);
    expect(AppState.mine.profile).toBeNull();
  });

  it('changing AppState never changes the default tables', () => {
    loadAppState(NOW);
    AppState.schedule[0]!.content = 'changed';
    AppState.tasks.pop();
    loadAppState(NOW);
    expect(AppState.schedule[0]!.content).toBe('起床、洗漱、早餐');
    expect(AppState.tasks).toHaveLength(6);
  });

  it('keeps an existing installation id and adds a missing one only once', () => {
    localStorage.setItem(PART_KEYS.mine, JSON.stringify({ firstUseDate: 5, token: 'x' }));
    loadAppState(NOW);
    const id = AppState.mine.anonId;
    expect(id).toHaveLength(8);
    expect(AppState.mine.firstUseDate).toBe(5);
    expect(AppState.mine.token).toBe('x');
    loadAppState(NOW + 1000);
    expect(AppState.mine.anonId).toBe(id);
  });

  it('an empty stored schedule stays empty; a stored task list means no fresh install', () => {
    localStorage.setItem(PART_KEYS.schedule, '[]');
    loadAppState(NOW);
    expect(AppState.schedule).toEqual([]);
    expect(isFreshInstall()).toBe(false);
  });

  it('drops reading entries without a book and repairs nothing in storage', () => {
    const stored = JSON.stringify([
      { bookId: 'book1', date: '2026-08-01', amount: 5 },
      { date: '2026-08-02' },
      null,
      {},
    ]);
    localStorage.setItem(PART_KEYS.reading, stored);
    loadAppState(NOW);
    expect(AppState.reading).toEqual([{ bookId: 'book1', date: '2026-08-01', amount: 5 }]);
    expect(localStorage.getItem(PART_KEYS.reading)).toBe(stored);
  });

  // Every stored value may be garbage; the state must still be something every view can draw.
  const garbage = ['not json', 'null', '42', '"text"', '{"a":1}', '[1,"x",null]', 'true'];
  it.each(garbage)('survives the stored value %s under every key', (text) => {
    for (const key of Object.values(PART_KEYS)) localStorage.setItem(key, text);
    expect(() => loadAppState(NOW)).not.toThrow();
    for (const list of [
      'schedule',
      'tasks',
      'alarms',
      'reading',
      'shortTermMilestones',
      'readingPlans',
      'plans',
      'planLogs',
    ] as const) {
      expect(Array.isArray(AppState[list])).toBe(true);
      for (const item of AppState[list] as unknown[]) expect(typeof item).toBe('object');
    }
    for (const map of ['taskCheck', 'milestoneDone', 'recipe'] as const) {
      expect(AppState[map]).toBeTypeOf('object');
      expect(Array.isArray(AppState[map])).toBe(false);
    }
    expect(AppState.profile === null || typeof AppState.profile === 'object').toBe(true);
    expect(AppState.mine.anonId).toHaveLength(8);
  });

  it('"null" and non-list schedules fall back to the default schedule', () => {
    for (const text of ['null', '{"time":"08:00"}']) {
      localStorage.setItem(PART_KEYS.schedule, text);
      loadAppState(NOW);
      expect(AppState.schedule).toHaveLength(12);
    }
  });

  it('starts when localStorage itself throws on every access', () => {
    const desc = Object.getOwnPropertyDescriptor(globalThis, 'localStorage')!;
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    try {
      expect(() => loadAppState(NOW)).not.toThrow();
      expect(AppState.schedule).toHaveLength(12);
      expect(isFreshInstall()).toBe(true);
    } finally {
      Object.defineProperty(globalThis, 'localStorage', desc);
    }
  });
});

describe('no-user-data test', () => {
  it.each([
    ['all lists empty', {}, true],
    ['one task', { tasks: [{ id: 't1', name: 'x', target: '', emoji: '' }] }, false],
    ['one plan', { plans: [{ id: 'p', name: 'x', unit: '' }] }, false],
  ])('%s', (_label, parts, expected) => {
    Object.assign(
      AppState,
      { schedule: [], tasks: [], alarms: [], shortTermMilestones: [], readingPlans: [], plans: [] },
      parts,
    );
    expect(hasNoUserData()).toBe(expected);
  });
});
