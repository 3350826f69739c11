import { describe, expect, it } from 'vitest';
import {
  collectEvents,
  companionDay,
  dayOf,
  deriveEvents,
  groupByDay,
  starText,
  type EventSources,
  type GrowthEvent,
} from '../../src/timemachine/events';
import { layoutTimeline } from '../../src/timemachine/geometry';
import type { AnyPlan } from '../../src/plans/progress';

const TODAY = '2026-12-14';

const none: EventSources = {
  profile: null,
  goals: [],
  achievements: {},
  tasks: [],
  taskCheck: {},
  health: [],
  history: [],
  readingPlans: [],
  reading: [],
  plans: [],
  planLogs: [],
};
const sources = (over: Partial<EventSources>): EventSources => ({ ...none, ...over });
const brief = (events: GrowthEvent[]) => events.map((e) => `${e.date} ${e.type} ${e.title} | ${e.sub}`);

describe('growth events: each source', () => {
  it('start of use: name or not; a start date in the future shows nothing until that day', () => {
    expect(brief(deriveEvents(sources({ profile: { name: '苗苗', startDate: '2026-08-01' } }), TODAY))).toEqual([
      '2026-08-01 enable 启用「Orlune」 | 苗苗 开始使用',
    ]);
    expect(deriveEvents(sources({ profile: { startDate: '2026-08-01' } }), TODAY)[0]?.sub).toBe('开始使用');
    const future = sources({ profile: { startDate: '2026-12-15' } });
    expect(deriveEvents(future, TODAY)).toEqual([]);
    expect(deriveEvents(future, '2026-12-15')).toHaveLength(1);
    expect(deriveEvents(sources({ profile: { name: 'x' } }), TODAY)).toEqual([]);
  });

  it('goals: record date or, for a legacy bare value, the goal date; pinned → topgoal; not reached → nothing', () => {
    const goals = [
      { date: '2026-11-30', name: '跳绳200', pinned: true },
      { date: '2026-11-20', name: '背古诗' },
      { date: '2026-10-01', name: '旧目标' },
      { date: '2026-10-02', name: '没完成' },
      { date: '2026-10-03', name: '撤销了' },
    ];
    const achievements = {
      '2026-11-30||跳绳200': { done: true, date: '2026-11-25' },
      '2026-11-20||背古诗': { done: true, date: '2026-11-28' },
      '2026-10-01||旧目标': true,
      '2026-10-03||撤销了': { done: false, date: '2026-10-03' },
    };
    expect(brief(deriveEvents(sources({ goals, achievements }), TODAY))).toEqual([
      '2026-11-28 milestone 目标达成：背古诗 | 原定 2026-11-20',
      '2026-11-25 topgoal 置顶目标达成：跳绳200 | 原定 2026-11-30',
      '2026-10-01 milestone 目标达成：旧目标 | 原定 2026-10-01',
    ]);
  });

  it('check-ins: ticked ids in stored order, a deleted task keeps its place with an empty name', () => {
    const tasks = [
      { id: 't1', name: '阅读' },
      { id: 't2', name: '跳绳' },
    ];
    const taskCheck = {
      '2026-12-02': { t2: true, gone: true, t1: true },
      '2026-12-01': { t1: true, t2: false },
      '2026-12-03': { t1: false },
    };
    expect(brief(deriveEvents(sources({ tasks, taskCheck }), TODAY))).toEqual([
      '2026-12-02 task 任务打卡 ×3 | 跳绳、、阅读',
      '2026-12-01 task 任务打卡 ×1 | 阅读',
    ]);
  });

  it('height and weight: values as stored, an empty value stays empty', () => {
    const health = [
      { date: '2026-09-01', height: 130.5, weight: 28 },
      { date: '2026-10-01', height: '', weight: 29 },
    ];
    expect(brief(deriveEvents(sources({ health }), TODAY))).toEqual([
      '2026-10-01 health 身高体重记录 | 身高  cm · 体重 29 kg',
      '2026-09-01 health 身高体重记录 | 身高 130.5 cm · 体重 28 kg',
    ]);
  });

  it('companion: text and timestamp dates side by side; stars from either scale; missing members', () => {
    const history = [
      { date: '2026-12-01', name: '小熊', total: 4, distract: 1, score: 85 },
      { date: new Date(2026, 11, 1, 20, 30).getTime(), name: '小兔', total: 2, distract: 0, score: 3 },
      { date: new Date(2026, 11, 2).getTime() },
    ];
    expect(brief(deriveEvents(sources({ history }), TODAY))).toEqual([
      '2026-12-02 companion 学伴 ·  | 专注 0 个番茄 · 走神 0 次 · 评分 ☆☆☆☆☆',
      '2026-12-01 companion 学伴 · 小熊 | 专注 4 个番茄 · 走神 1 次 · 评分 ★★★★☆',
      '2026-12-01 companion 学伴 · 小兔 | 专注 2 个番茄 · 走神 0 次 · 评分 ★★★☆☆',
    ]);
  });

  it('books: finished automatically on the last log day, units by mode; days counted inclusively', () => {
    const readingPlans: AnyPlan[] = [
      { id: 'b1', name: '西游记', mode: 'pages', total: 200, startDate: '2026-11-01' } as AnyPlan,
      {
        id: 'b2',
        name: '听书',
        mode: 'time',
        total: -300,
        startDate: '2026-11-01',
        finishDate: '2026-11-10',
      } as AnyPlan,
      { id: 'b3', name: '三国', mode: 'chapters', total: 120, startDate: '2026-11-01' } as AnyPlan,
    ];
    const reading = [
      { bookId: 'b1', date: '2026-11-20', amount: 150 },
      { bookId: 'b1', date: '2026-11-25', amount: 60 },
      { bookId: 'b3', date: '2026-11-25', amount: 10 },
    ];
    const finished: AnyPlan[] = [];
    const events = deriveEvents(sources({ readingPlans, reading }), TODAY, finished);
    expect(brief(events)).toEqual([
      '2026-11-25 book 读完《西游记》 | 起 2026-11-01 · 共 25 天 · 200 页',
      '2026-11-10 book 读完《听书》 | 起 2026-11-01 · 共 10 天 · 300 分钟',
    ]);
    expect(finished.map((p) => p.id)).toEqual(['b1']);
    expect(readingPlans[0]).toMatchObject({ total: -200, finishDate: '2026-11-25' });
    expect(readingPlans[2]).toMatchObject({ total: 120 });
  });

  it('general plans: the unit follows the figure directly, " 次" without one', () => {
    const plans = [
      { id: 'p1', name: '跳绳', unit: '个', total: -2000, startDate: '2026-11-01', finishDate: '2026-11-30' },
      { id: 'p2', name: '游泳', unit: ' ', total: -40, startDate: '2026-10-01', finishDate: '2026-10-31' },
    ];
    expect(brief(deriveEvents(sources({ plans }), TODAY))).toEqual([
      '2026-11-30 plan 完成计划：跳绳 | 起 2026-11-01 · 共 30 天 · 2000个',
      '2026-10-31 plan 完成计划：游泳 | 起 2026-10-01 · 共 31 天 · 40 次',
    ]);
  });
});

describe('growth events: order, filter, grouping', () => {
  it('latest first; one day keeps derivation order (start of use before check-ins before companion)', () => {
    const events = deriveEvents(
      sources({
        profile: { name: '苗苗', startDate: '2026-12-01' },
        tasks: [{ id: 't1', name: '阅读' }],
        taskCheck: { '2026-12-01': { t1: true }, '2026-12-20': { t1: true } },
        health: [{ date: '2026-11-01', height: 130, weight: 28 }],
        history: [{ date: '2026-12-01', name: '小熊', total: 1, distract: 0, score: 5 }],
      }),
      TODAY,
    );
    expect(events.map((e) => `${e.date} ${e.type}`)).toEqual([
      '2026-12-01 enable',
      '2026-12-01 task',
      '2026-12-01 companion',
      '2026-11-01 health',
    ]);
    const days = groupByDay(events);
    expect([...days.keys()]).toEqual(['2026-12-01', '2026-11-01']);
    expect(days.get('2026-12-01')!.map((e) => e.type)).toEqual(['enable', 'task', 'companion']);
  });

  it('events without a readable day stay in the list, last, but belong to no day', () => {
    const events = deriveEvents(
      sources({
        health: [{ date: 'soon', height: 1, weight: 2 }, { date: '2026-12-01' }],
        history: [{ date: '昨天', name: 'x' }],
      }),
      TODAY,
    );
    expect(events.map((e) => e.date)).toEqual(['2026-12-01', '', '']);
    expect([...groupByDay(events).keys()]).toEqual(['2026-12-01']);
  });
});

describe('growth events: bad input never throws', () => {
  it.each<[string, Partial<EventSources>]>([
    [
      'sources that are not lists or maps',
      { goals: 'x', achievements: 5, tasks: {}, taskCheck: [], health: 'h', history: 7, readingPlans: {}, plans: 3 },
    ],
    [
      'entries that are not records',
      {
        goals: [null, 1],
        tasks: [null],
        taskCheck: { '2026-12-01': 'yes' },
        health: [null, 'x'],
        history: [null, [1], 'x'],
        readingPlans: [null],
        plans: ['p'],
      },
    ],
    [
      'hostile names and keys',
      {
        goals: [{ date: '__proto__', name: '' }],
        achievements: JSON.parse('{"__proto__||": true}'),
        taskCheck: JSON.parse('{"__proto__": {"a": true}}'),
      },
    ],
    ['profile of a wrong shape', { profile: ['x'] }],
  ])('%s', (_label, over) => {
    expect(() => deriveEvents(sources(over), TODAY)).not.toThrow();
    for (const e of deriveEvents(sources(over), TODAY))
      expect(e.date === '' || /^\d{4}-\d{2}-\d{2}$/.test(e.date)).toBe(true);
  });

  it('titles keep markup as plain text (drawn as text by the views)', () => {
    const [e] = collectEvents(
      sources({ health: [{ date: '2026-12-01', height: '<img src=x onerror=alert(1)>', weight: 1 }] }),
    );
    expect(e!.sub).toContain('<img src=x onerror=alert(1)>');
  });
});

describe('dates and stars of the sources', () => {
  it.each<[unknown, string]>([
    ['2026-12-01', '2026-12-01'],
    ['2026-12-01T23:30:00', '2026-12-01'],
    ['打卡于 2026-12-01', '2026-12-01'],
    ['2026-02-30', ''],
    [new Date(2026, 11, 1, 0, 0).getTime(), '2026-12-01'],
    [new Date(2026, 11, 1, 23, 59).getTime(), '2026-12-01'],
    ['Dec 1, 2026', '2026-12-01'],
    ['昨天', ''],
    ['', ''],
    [NaN, ''],
    [Infinity, ''],
    [1e20, ''],
    [null, ''],
    [{}, ''],
  ])('companion date %j → %j', (v, want) => expect(companionDay(v)).toBe(want));

  it.each<[unknown, string]>([
    ['2026-8-1', '2026-08-01'],
    ['2026-02-29', ''],
    ['2026-2-30', ''],
    [20261201, ''],
    ['2026/12/01', ''],
  ])('stored day %j → %j', (v, want) => expect(dayOf(v)).toBe(want));

  it.each<[unknown, string]>([
    [0, '☆☆☆☆☆'],
    [3, '★★★☆☆'],
    [5, '★★★★★'],
    [4.6, '★★★★★'],
    [6, '☆☆☆☆☆'],
    [80, '★★★★☆'],
    [85, '★★★★☆'],
    [90, '★★★★★'],
    [140, '★★★★★'],
    [-3, '☆☆☆☆☆'],
    ['95', '★★★★★'],
    ['abc', '☆☆☆☆☆'],
    [undefined, '☆☆☆☆☆'],
  ])('score %j → %s', (score, want) => expect(starText(score)).toBe(want));
});

describe('timeline path', () => {
  const round = (p: { x: number; y: number }) => [Math.round(p.x), Math.round(p.y)];
  it.each<[string, number, number, { cols: number; rows: number; points: number[][]; arrowLeft: boolean }]>([
    [
      'width 688, three events: along the first row, down at the right edge, arrow pointing left',
      3,
      688,
      {
        cols: 4,
        rows: 2,
        points: [
          [98, 62],
          [262, 62],
          [426, 62],
          [590, 62],
          [590, 242],
        ],
        arrowLeft: true,
      },
    ],
    [
      'four events in four columns: the fifth point starts row two at the right, the end one to its left',
      4,
      688,
      {
        cols: 4,
        rows: 2,
        points: [
          [98, 62],
          [262, 62],
          [426, 62],
          [590, 62],
          [590, 242],
          [426, 242],
        ],
        arrowLeft: true,
      },
    ],
    [
      'an area narrower than 332 still has two columns',
      1,
      300,
      {
        cols: 2,
        rows: 2,
        points: [
          [83, 62],
          [217, 62],
          [217, 242],
        ],
        arrowLeft: true,
      },
    ],
    [
      'no width: the fallback 688',
      0,
      0,
      {
        cols: 4,
        rows: 1,
        points: [
          [98, 62],
          [262, 62],
        ],
        arrowLeft: false,
      },
    ],
    [
      'three rows: the third runs left to right again',
      5,
      332,
      {
        cols: 2,
        rows: 4,
        points: [
          [91, 62],
          [241, 62],
          [241, 242],
          [91, 242],
          [91, 422],
          [241, 422],
          [241, 602],
        ],
        arrowLeft: true,
      },
    ],
  ])('%s', (_label, r, w, want) => {
    const l = layoutTimeline(r, w);
    expect([l.cols, l.rows]).toEqual([want.cols, want.rows]);
    expect(l.points.map(round)).toEqual(want.points);
    expect(l.height).toBe(16 + want.rows * 180 + 16);
    const [a, tip, b] = l.arrow;
    expect(tip).toEqual(l.points[l.points.length - 1]);
    // The arrow's base lies behind the tip: to its right when the path runs leftward.
    expect(a.x > tip.x && b.x > tip.x).toBe(want.arrowLeft);
    expect(Math.hypot(a.x - tip.x, a.y - tip.y)).toBeCloseTo(26);
    expect(Math.abs(a.y - tip.y)).toBeCloseTo(26 * Math.sin(0.32));
  });

  it('path: straight runs within a row, two curves through the side edge between rows', () => {
    const l = layoutTimeline(3, 688);
    expect(l.path).toBe(
      'M 98 62 C 98 62 262 62 262 62 C 262 62 426 62 426 62 C 426 62 590 62 590 62 ' +
        'C 590 62 672 62 672 152 C 672 242 590 242 590 242',
    );
    // A turn from a point on the left half goes through the left edge.
    expect(layoutTimeline(5, 332).path).toContain('C 91 242 16 242 16 332');
    expect(l.cardWidth).toBe(150);
    expect(layoutTimeline(1, 300).cardWidth).toBe(120);
  });
});
