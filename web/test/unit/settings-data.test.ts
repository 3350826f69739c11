import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PART_KEYS } from '../../src/core/keys';
import { BACKUP_PARTS } from '../../src/core/parts';
import { resetToBlank, resetToSample } from '../../src/core/sample';
import { AppState, loadAppState } from '../../src/core/state';
import {
  applyImport,
  backupFileName,
  buildBackup,
  importedParts,
  importFromFile,
} from '../../src/settings/dataManagement';

const NOW = new Date(2026, 11, 14, 10, 0).getTime();

beforeEach(() => {
  loadAppState(NOW);
  resetToSample(NOW);
});

describe('backup file', () => {
  it('holds type, version and the twelve parts in file order', () => {
    const file = buildBackup();
    expect(Object.keys(file)).toEqual([
      '_type',
      '_v',
      'schedule',
      'tasks',
      'alarms',
      'shortTermMilestones',
      'readingPlans',
      'plans',
      'planLogs',
      'profile',
      'taskCheck',
      'reading',
      'milestoneDone',
      'recipe',
    ]);
    expect(file._type).toBe('orlune_settings_export');
    expect(file).not.toHaveProperty('companion');
    expect(file).not.toHaveProperty('mine');
  });

  it.each([
    [{ name: '苗苗' }, 'Orlune设置_苗苗_20261214.json'],
    [{ name: '' }, 'Orlune设置_我_20261214.json'],
    [null, 'Orlune设置_我_20261214.json'],
  ])('file name for profile %j', (profile, name) => {
    AppState.profile = profile;
    expect(backupFileName(NOW)).toBe(name);
  });

  it('an exported file imported again reproduces the twelve parts exactly', () => {
    const text = JSON.stringify(buildBackup(), null, 2);
    const before = JSON.parse(JSON.stringify(BACKUP_PARTS.map((p) => AppState[p])));
    resetToBlank();
    applyImport(importedParts(JSON.parse(text)));
    expect(BACKUP_PARTS.map((p) => AppState[p])).toEqual(before);
    for (const part of BACKUP_PARTS) expect(JSON.parse(localStorage.getItem(PART_KEYS[part])!)).toEqual(AppState[part]);
  });
});

describe('import rules', () => {
  it('a file holding only the tasks keeps lists, profile and recipe but empties alarms, check-ins, reading and achievements', () => {
    const kept = {
      schedule: AppState.schedule,
      tasks: AppState.tasks,
      plans: AppState.plans,
      profile: AppState.profile,
      recipe: AppState.recipe,
    };
    applyImport(importedParts({ _type: 'orlune_settings_export', _v: 1, tasks: AppState.tasks }));
    expect({
      schedule: AppState.schedule,
      tasks: AppState.tasks,
      plans: AppState.plans,
      profile: AppState.profile,
      recipe: AppState.recipe,
    }).toEqual(kept);
    expect([AppState.alarms, AppState.reading]).toEqual([[], []]);
    expect([AppState.taskCheck, AppState.milestoneDone]).toEqual([{}, {}]);
  });

  it.each([
    ['profile null clears the profile', { profile: null }, (s: typeof AppState) => s.profile === null],
    [
      'a list of the wrong kind keeps the current list',
      { tasks: 'x', schedule: {} },
      (s: typeof AppState) => s.tasks.length === 6 && s.schedule.length === 12,
    ],
    [
      'alarms are normalised',
      { alarms: [{ time: '06:00', enabled: 0 }] },
      (s: typeof AppState) =>
        JSON.stringify(s.alarms) === '[{"time":"06:00","content":"","enabled":true,"repeat":"daily"}]',
    ],
    [
      'a recipe that is not a record keeps the current one',
      { recipe: 5 },
      (s: typeof AppState) => s.recipe.health.length === 6,
    ],
    [
      'a profile that is text keeps the current one',
      { profile: 'Tom' },
      (s: typeof AppState) => s.profile?.name === '苗苗',
    ],
    [
      'check-ins as a list become an empty map',
      { taskCheck: [1, 2] },
      (s: typeof AppState) => JSON.stringify(s.taskCheck) === '{}',
    ],
  ])('%s', (_label, file, check) => {
    applyImport(importedParts(file));
    expect(check(AppState)).toBe(true);
  });

  it.each([
    ['text that is not JSON', '{"schedule": ['],
    ['a picture chosen by mistake', '\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR'],
    ['a JSON list', '[1,2]'],
    ['JSON null', 'null'],
    ['a number', '42'],
    ['an object holding none of the backup members', '{"hello":1}'],
    ['type and version alone', '{"_type":"orlune_settings_export","_v":1}'],
  ])('%s changes nothing and says the file is not a backup', async (_label, text) => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    const before = JSON.stringify(AppState);
    const storedBefore = JSON.stringify({ ...localStorage });
    await importFromFile(new Blob([text]));
    expect(alert).toHaveBeenCalledWith('导入失败：文件格式不正确');
    expect(JSON.stringify(AppState)).toBe(before);
    expect(JSON.stringify({ ...localStorage })).toBe(storedBefore);
    vi.unstubAllGlobals();
  });

  it.each([
    ['tasks', [null], []],
    [
      'schedule',
      [null, 7, { time: '08:00', content: 'x', emoji: '', type: '' }],
      [{ time: '08:00', content: 'x', emoji: '', type: '' }],
    ],
    ['shortTermMilestones', ['x', { date: '2026-12-20', name: 'g' }], [{ date: '2026-12-20', name: 'g' }]],
    ['readingPlans', [[]], []],
    ['planLogs', [null], []],
    [
      'reading',
      [null, { date: '2026-12-01', amount: 3 }, { bookId: 'b', date: '2026-12-01', amount: 3 }],
      [{ bookId: 'b', date: '2026-12-01', amount: 3 }],
    ],
    ['alarms', [null], [{ time: '', content: '', enabled: true, repeat: 'daily' }]],
    ['milestoneDone', null, {}],
  ] as const)('imported %s gets the repairs of loading: %j', (part, member, expected) => {
    applyImport(importedParts({ _type: 'orlune_settings_export', _v: 1, [part]: member }));
    expect(AppState[part]).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(PART_KEYS[part])!)).toEqual(expected);
  });

  it('a full storage during import puts everything back and reports the failure', async () => {
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    const before = JSON.stringify(AppState);
    const storedSchedule = localStorage.getItem(PART_KEYS.schedule);
    const real = localStorage.setItem.bind(localStorage);
    const spy = vi.spyOn(localStorage, 'setItem').mockImplementation((key: string, value: string) => {
      if (key === PART_KEYS.recipe && value.length > 100) throw new DOMException('full', 'QuotaExceededError');
      real(key, value);
    });
    await importFromFile(new Blob([JSON.stringify({ schedule: [], recipe: { health: [], pad: 'x'.repeat(200) } })]));
    spy.mockRestore();
    expect(alert).toHaveBeenCalledWith(expect.stringMatching(/^导入失败：存储空间不足/));
    expect(JSON.stringify(AppState)).toBe(before);
    expect(localStorage.getItem(PART_KEYS.schedule)).toBe(storedSchedule);
    vi.unstubAllGlobals();
  });
});
