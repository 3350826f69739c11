import { render } from 'lit-html';
import { beforeEach, describe, expect, it } from 'vitest';
import { PART_KEYS } from '../../src/core/keys';
import { resetToBlank, resetToSample } from '../../src/core/sample';
import { AppState, loadAppState } from '../../src/core/state';
import { changeEditablePart, takeWorkingCopy, workingCopy } from '../../src/core/workingCopy';
import { layoutTops, orderAt, passedThreshold, type Slot } from '../../src/settings/drag';
import {
  addRow,
  commitAll,
  commitList,
  deleteRow,
  editableRow,
  reorderSchedule,
  setField,
  typeInto,
  typeIntoProfile,
} from '../../src/settings/editors';
import { allowedEnd, placePanel, rangeResult, splitRange } from '../../src/settings/pickers';
import { printBlocks, sheetBrand, sheetTemplate } from '../../src/settings/print';
import { alarmRowOrder, amountText, fieldText, moveEntry, scheduleShares, wholeNumber } from '../../src/settings/rows';
import { inkOn } from '../../src/settings/view';

const NOW = new Date(2026, 11, 14, 10, 0).getTime();
const stored = (key: string): unknown => JSON.parse(localStorage.getItem(key) ?? 'null');
const sevenParts = () => ({
  schedule: AppState.schedule,
  tasks: AppState.tasks,
  alarms: AppState.alarms,
  shortTermMilestones: AppState.shortTermMilestones,
  readingPlans: AppState.readingPlans,
  plans: AppState.plans,
  profile: AppState.profile ?? {},
});

beforeEach(() => {
  loadAppState(NOW);
  resetToSample(NOW);
  takeWorkingCopy();
});

describe('field values', () => {
  it.each([
    ['300页', 300],
    [' -12.5', -12],
    ['页300', 0],
    ['abc', 0],
    ['', 0],
    ['-0', 0],
    ['007', 7],
  ])('whole number of %j is %d', (text, n) => {
    expect(wholeNumber(text)).toBe(n);
  });

  it.each([
    ['text', 'text'],
    [42, '42'],
    [null, ''],
    [{ a: 1 }, ''],
    [['x'], ''],
    [Number.NaN, ''],
  ])('a stored %j shows as %j; a total of 0 shows empty, a negated one as negative', (v, shown) => {
    expect(fieldText(v)).toBe(shown);
    expect(amountText(0)).toBe('');
    expect([amountText(-300), amountText('abc'), amountText('30')]).toEqual(['-300', '', '30']);
  });
});

describe('category share summary', () => {
  const row = (time: unknown, type: unknown) => ({ time, type, content: '', emoji: '' });
  it.each([
    ['two rows, one over midnight', [row('08:00-09:00', '学习'), row('23:00-01:00', '休息')], [33, 0, 0, 67]],
    ['a single time counts nothing', [row('08:00-09:00', '学习'), row('21:00', '休息')], [100, 0, 0, 0]],
    [
      'empty and unknown types count nowhere',
      [row('08:00-09:00', ''), row('09:00-10:00', '其他'), row('10:00-11:00', '运动')],
      [0, 100, 0, 0],
    ],
    [
      'single-digit hours and spaces are read',
      [row(' 7:00 - 8:30 ', '娱乐'), row('08:30-09:00', '学习')],
      [25, 0, 75, 0],
    ],
    [
      'equal ends, three parts and garbage count nothing',
      [row('08:00-08:00', '学习'), row('1:00-2:00-3:00', '学习'), row(5, '学习'), null],
      [0, 0, 0, 0],
    ],
  ])('%s', (_name, schedule, percents) => {
    expect(scheduleShares(schedule).map((s) => s.percent)).toEqual(percents);
  });
});

describe('alarm rows', () => {
  it('are sorted by time, empty first, and keep their list index', () => {
    expect(alarmRowOrder([{ time: '21:00' }, { time: '' }, { time: '07:30' }, 'junk', { time: '07:30' }])).toEqual([
      1, 3, 2, 4, 0,
    ]);
  });

  it('a change through a sorted row addresses the right alarm of the list', () => {
    const wc = workingCopy()!;
    wc.alarms = [
      { time: '21:00', content: 'A', enabled: true, repeat: 'daily' },
      { time: '07:00', content: 'B', enabled: true, repeat: 'daily' },
    ];
    const shown = alarmRowOrder(wc.alarms);
    setField('alarms', shown[0]!, 'content', 'B2');
    deleteRow('alarms', shown[1]!);
    commitAll();
    expect(stored(PART_KEYS.alarms)).toEqual([{ time: '07:00', content: 'B2', enabled: true, repeat: 'daily' }]);
  });
});

describe('commits', () => {
  it('leave the seven live parts equal to the working copy, saved, after every kind of change', () => {
    addRow('schedule');
    addRow('tasks');
    addRow('alarms');
    addRow('shortTermMilestones');
    addRow('readingPlans');
    addRow('plans');
    setField('schedule', 0, 'content', '<b>起床</b>');
    commitAll();
    expect(sevenParts()).toEqual(workingCopy());
    expect(AppState.schedule).not.toBe(workingCopy()!.schedule);
    expect(stored(PART_KEYS.schedule)).toEqual(workingCopy()!.schedule);
    expect(AppState.schedule.at(-1)).toEqual({ time: '', content: '', emoji: '📌', type: '', day: '每天' });
    expect(AppState.tasks.at(-1)).toMatchObject({ name: '', target: '', emoji: '✅' });
    expect(AppState.tasks.at(-1)!.id).toMatch(/^t\d+$/);
    expect(AppState.alarms.at(-1)).toEqual({ time: '', content: '', enabled: true, repeat: 'daily' });
    expect(AppState.shortTermMilestones.at(-1)).toEqual({
      date: expect.stringMatching(/^\d{4}-\d\d-\d\d$/),
      name: '新目标',
    });
    expect(AppState.readingPlans.at(-1)!.id).toMatch(/^book\d+$/);
    expect(AppState.plans.at(-1)).toMatchObject({ name: '', unit: '', daily: 0, total: 0 });
  });

  it('a typed plan amount is stored as a whole number and only that list is saved', () => {
    const before = localStorage.getItem(PART_KEYS.schedule);
    workingCopy()!.schedule[0]!.content = 'not committed';
    typeInto('readingPlans', 0, 'total', '300页');
    expect(AppState.readingPlans[0]!.total).toBe(300);
    expect((stored(PART_KEYS.readingPlans) as Array<{ total: number }>)[0]!.total).toBe(300);
    typeInto('readingPlans', 0, 'daily', '页');
    expect(AppState.readingPlans[0]!.daily).toBe(0);
    expect(localStorage.getItem(PART_KEYS.schedule)).toBe(before);
    commitList('plans');
    expect(AppState.schedule[0]!.content).not.toBe('not committed');
  });

  it('a change made elsewhere while the copy exists is not undone by the next commit', () => {
    changeEditablePart('shortTermMilestones', (goals) => {
      goals[1]!.pinned = true;
    });
    setField('schedule', 0, 'content', '改过');
    commitAll();
    expect(AppState.shortTermMilestones[1]!.pinned).toBe(true);
    expect(AppState.schedule[0]!.content).toBe('改过');
  });

  it('after a clear, editing the profile does not bring the old name back', () => {
    resetToBlank();
    expect(workingCopy()!.profile).toEqual({});
    typeIntoProfile('stage', '三年级');
    commitAll();
    expect(AppState.profile).toEqual({ stage: '三年级' });
    expect(stored(PART_KEYS.profile)).toEqual({ stage: '三年级' });
  });

  it('a garbage entry is kept until edited, then repaired into a record', () => {
    const wc = workingCopy()!;
    (wc.tasks as unknown[]).splice(0, 0, 'junk', { name: { x: 1 }, target: 7 });
    commitAll();
    expect(AppState.tasks[0]).toBe('junk');
    setField('tasks', 0, 'name', '新任务');
    setField('tasks', 1, 'name', '修好');
    commitAll();
    expect(AppState.tasks[0]).toMatchObject({ id: expect.stringMatching(/^t\d+$/), name: '新任务' });
    expect(AppState.tasks[1]).toEqual({ name: '修好', target: 7 });
    expect(editableRow('tasks', 99)).toBeNull();
    expect(setField('tasks', 0, '__proto__', 'x')).toBe(false);
  });

  it('reordering moves whole rows', () => {
    const before = workingCopy()!.schedule.slice(0, 3);
    reorderSchedule([2, 0, 1, ...Array.from({ length: 9 }, (_, i) => i + 3)]);
    expect(workingCopy()!.schedule.slice(0, 3)).toEqual([before[2], before[0], before[1]]);
    reorderSchedule([0]);
    expect(workingCopy()!.schedule).toHaveLength(12);
  });
});

describe('moving an entry', () => {
  it.each([
    [2, 0, false, ['c', 'a', 'b']],
    [0, 2, true, ['b', 'c', 'a']],
    [0, 1, false, ['a', 'b', 'c']],
    [0, 1, true, ['b', 'a', 'c']],
    [1, 1, true, ['a', 'b', 'c']],
    [5, 0, false, ['a', 'b', 'c']],
  ])('from %d to %d (after: %s)', (from, to, after, out) => {
    expect(moveEntry(['a', 'b', 'c'], from, to, after)).toEqual(out);
  });
});

describe('drag order', () => {
  const slots: Slot[] = [0, 1, 2].map((i) => ({ top: 100 + i * 44, height: 40 }));

  it('needs 5 pixels along an axis to begin', () => {
    expect([passedThreshold(4, 4), passedThreshold(-4, 0), passedThreshold(0, 5), passedThreshold(-5, 1)]).toEqual([
      false,
      false,
      true,
      true,
    ]);
  });

  it('packs rows in the new order with the gap they had', () => {
    expect(layoutTops(slots, [2, 0, 1], 4)).toEqual([144, 188, 100]);
  });

  it.each([
    ['upper half of the first row: third goes first', 2, 110, [2, 0, 1]],
    ['lower half of the first row: right after it', 2, 130, [0, 2, 1]],
    ['over the dragged row itself: nothing moves', 2, 200, [0, 1, 2]],
    ['below every row: nothing moves', 0, 400, [0, 1, 2]],
    ['lower half of the last row: first goes last', 0, 220, [1, 2, 0]],
  ])('%s', (_name, dragged, y, order) => {
    expect(orderAt([0, 1, 2], dragged, y, slots, 4)).toEqual(order);
  });
});

describe('picker placement', () => {
  const view = { width: 800, height: 600 };
  const panel = { width: 200, height: 150 };
  it.each([
    ['under the control', { top: 100, bottom: 130, left: 300 }, false, { top: 136, left: 300 }],
    ['pulled in from the right edge', { top: 100, bottom: 130, left: 700 }, false, { top: 136, left: 592 }],
    ['kept off the left edge', { top: 100, bottom: 130, left: 2 }, false, { top: 136, left: 8 }],
    ['above the control near the bottom edge', { top: 500, bottom: 530, left: 300 }, false, { top: 344, left: 300 }],
    ['exactly fitting stays under', { top: 400, bottom: 436, left: 300 }, false, { top: 442, left: 300 }],
    ['the alarm time picker keeps its top at 8', { top: 60, bottom: 500, left: 300 }, true, { top: 8, left: 300 }],
    ['other pickers may go above the window', { top: 60, bottom: 500, left: 300 }, false, { top: -96, left: 300 }],
  ])('%s', (_name, control, keepTop, place) => {
    expect(placePanel(control, panel, view, keepTop)).toEqual(place);
  });
});

describe('time range', () => {
  it.each([
    ['08:00-09:00', ['08:00', '09:00']],
    ['21:00', ['21:00', '']],
    ['', ['', '']],
    [' 7:00 - 8:00 ', ['7:00', '8:00']],
  ])('%j splits into %j', (time, parts) => {
    expect(splitRange(time)).toEqual(parts);
  });

  it.each([
    ['08:00', '08:00', { error: '结束时间不能早于或等于开始时间' }],
    ['09:00', '08:00', { error: '结束时间不能早于或等于开始时间' }],
    ['08:00', '09:30', { time: '08:00-09:30' }],
    ['', '', { time: '' }],
    ['', '21:00', { time: '-21:00' }],
    ['21:00', '', { time: '21:00' }],
  ])('start %j and end %j give %j', (start, end, result) => {
    expect(rangeResult(start, end)).toEqual(result);
  });

  it('an end before the start is cleared; without a start any end stays', () => {
    expect([allowedEnd('20:00', '19:00'), allowedEnd('20:00', '20:00'), allowedEnd('', '19:00')]).toEqual([
      '',
      '20:00',
      '19:00',
    ]);
  });
});

describe('print sheet', () => {
  const state = {
    schedule: [
      { time: '07:30', content: '起床', emoji: '', type: '休息' },
      { time: '08:00-09:00', content: '<img src=x onerror=alert(1)>', emoji: '📖', type: '学习', day: '工作日' },
      'junk',
    ],
    tasks: [{ id: 'a', name: '口算', target: '1页', emoji: '' }],
    shortTermMilestones: [{ date: '2026-12-31', name: '期末' }],
    profile: null,
  } as never;

  it('holds the ticked blocks in fixed order with name-less titles and plain cells', () => {
    const blocks = printBlocks(state, new Set(['goals', 'schedule']));
    expect(blocks.map((b) => b.title)).toEqual(['我 的作息表', '我 的短期目标']);
    expect(blocks[0]!.head).toEqual(['重复', '时间', '内容', '分类']);
    expect(blocks[0]!.rows).toEqual([
      ['每天', '07:30', ' 起床', '休息'],
      ['工作日', '08:00-09:00', '📖 <img src=x onerror=alert(1)>', '学习'],
      ['每天', '', ' ', ''],
    ]);
    expect(
      printBlocks({ ...(state as object), profile: { name: '苗苗' } } as never, new Set(['tasks']))[0]!.title,
    ).toBe('苗苗 的每日任务');
  });

  it('shows typed markup as text, and uses only an embedded picture as logo', () => {
    const box = document.createElement('div');
    render(sheetTemplate(sheetBrand(null), printBlocks(state, new Set(['schedule'])), 'foot'), box);
    expect(box.querySelector('img[onerror]')).toBeNull();
    expect(box.querySelectorAll('tbody td')[6]!.textContent).toBe('📖 <img src=x onerror=alert(1)>');
    expect(sheetBrand({ profile: { logo: 'https://evil.example/x.png', title: '  ' } })).toEqual({
      logo: './assets/icons/icon-192.png',
      title: 'Orlune',
    });
    expect(sheetBrand({ profile: { logo: 'data:image/jpeg;base64,AAA', title: ' 苗家 ' } })).toEqual({
      logo: 'data:image/jpeg;base64,AAA',
      title: '苗家',
    });
  });
});

describe('category button ink', () => {
  it('is white where it reads at 4.5 : 1, dark otherwise', () => {
    expect(['#2563eb', '#059669', '#06b6d4', '#7c3aed'].map(inkOn)).toEqual(['#fff', '#0f172a', '#0f172a', '#fff']);
  });
});
