import { describe, expect, it } from 'vitest';
import {
  categoryShares,
  lazyTab,
  profileLineText,
  switchTab,
  TABS,
  tabEntered,
  type TabModule,
} from '../../src/core/shell';
import { AppState } from '../../src/core/state';
import { escapeHtml, sanitizeRichText } from '../../src/core/text';
import { toastDuration } from '../../src/core/toast';
import type { ScheduleRow } from '../../src/core/types';
import { mergeTexts } from '../../src/texts/texts';

const row = (time: string, type: string): ScheduleRow => ({ time, type, content: '', emoji: '' });

describe('category badges', () => {
  it.each([
    ['study and a rest over midnight', [row('08:00-09:00', '学习'), row('23:00-01:00', '休息')], [33, 0, 0, 67]],
    [
      'an unknown type counts in the total only',
      [row('08:00-09:00', '学习'), row('23:00-01:00', '休息'), row('09:00-10:00', '其他')],
      [25, 0, 0, 50],
    ],
    ['equal start and end is a whole day', [row('08:00-08:00', '运动'), row('08:00-09:00', '学习')], [4, 96, 0, 0]],
    ['an empty type counts as rest', [row('08:00-09:00', '')], [0, 0, 0, 100]],
    [
      'a moment, a single-digit hour and free text count nothing',
      [row('21:00', '学习'), row('7:30-8:00', '学习'), row('早上-晚上', '学习')],
      [0, 0, 0, 0],
    ],
    ['spaces around the parts', [row(' 10:00 - 11:30 ', '娱乐')], [0, 0, 100, 0]],
  ])('%s', (_label, schedule, percents) => {
    expect(categoryShares(schedule).map((c) => c.percent)).toEqual(percents);
    expect(categoryShares(schedule).map((c) => c.id)).toEqual(['学习', '运动', '娱乐', '休息']);
  });
});

describe('profile line', () => {
  const now = new Date(2026, 11, 14, 12).getTime();
  it.each([
    [
      { name: '苗苗', gender: '男', birthday: '2018-01-07', startDate: '2025-07-09', stage: '2026暑假二升三' },
      '🧑 苗苗 · 男 · 8岁 · 始于2025.07.09 · 2026暑假二升三',
    ],
    [{ name: '小禾' }, '🧑 小禾'],
    [{ name: '', gender: '女' }, ''],
    [null, ''],
  ])('%j', (profile, line) => {
    AppState.profile = profile;
    expect(profileLineText(now)).toBe(line);
  });
});

describe('toast duration', () => {
  it.each([
    ['一二三四五六七八九十', undefined, 4400],
    ['字'.repeat(100), undefined, 9000],
    ['x', 0, 3320],
    ['x', 3500, 3500],
    ['😀', undefined, 3440], // an emoji is two UTF-16 units
  ])('%s / %s', (text, duration, ms) => {
    expect(toastDuration(text, duration)).toBe(ms);
  });
});

describe('escapeHtml', () => {
  it('escapes the four markup characters and keeps single quotes', () => {
    expect(escapeHtml(`<b class="x">Tom & 'Jerry'</b>`)).toBe(
      `&lt;b class=&quot;x&quot;&gt;Tom &amp; 'Jerry'&lt;/b&gt;`,
    );
    expect(escapeHtml(null)).toBe('');
    expect(escapeHtml(12)).toBe('12');
  });
});

describe('sanitizeRichText', () => {
  it.each([
    ['empty', '', ''],
    [
      'a link with a script address and a URL( background',
      '<p style="color:red;background:URL(x.png)"><a href="javascript:alert(1)" onclick="x()">点我</a></p>',
      '<p style="color: red"><a>点我</a></p>',
    ],
    [
      'an allowed link gets a new window and no referrer',
      '<a href="HTTPS://example.com/x" title="t">站点</a>',
      '<a href="HTTPS://example.com/x" target="_blank" rel="noopener noreferrer">站点</a>',
    ],
    [
      'mailto stays',
      '<a href="mailto:a@b.c">信</a>',
      '<a href="mailto:a@b.c" target="_blank" rel="noopener noreferrer">信</a>',
    ],
    [
      'unknown elements are unwrapped, their text stays',
      '<section><img src=x onerror="alert(1)">文<b>粗</b></section>',
      '文<b>粗</b>',
    ],
    ['scripts never survive as elements', '<div>a<script>alert(1)</script></div>', '<div>aalert(1)</div>'],
    [
      'style values with expression, @import, braces',
      '<span style="width:1px; color: expression (x); font-size: 14px; margin:0 &{x}; font-family:@import">t</span>',
      '<span style="font-size: 14px">t</span>',
    ],
    ['a style with nothing left is removed', '<span style="position:fixed">t</span>', '<span>t</span>'],
    [
      'nested forbidden inside allowed',
      '<ul><li><iframe src="//x"></iframe><em>ok</em></li></ul>',
      '<ul><li><em>ok</em></li></ul>',
    ],
    ['comments go', '<p><!-- x -->t</p>', '<p>t</p>'],
  ])('%s', (_label, input, output) => {
    expect(sanitizeRichText(input)).toBe(output);
  });
});

describe('text set merge', () => {
  it('merges objects member by member, replaces arrays whole, keeps null', () => {
    const base = { brand: { logo: 'l', name: 'n' }, tour: [1, 2, 3], footer: 'f' };
    expect(mergeTexts(base, { brand: { name: 'X' }, tour: [9], footer: null })).toEqual({
      brand: { logo: 'l', name: 'X' },
      tour: [9],
      footer: null,
    });
  });
});

describe('a tab whose code loads on first entry', () => {
  it('is busy until its code has arrived and drawn it, and a failed load is tried again', async () => {
    document.body.innerHTML =
      '<div id="tab-today" class="tab-panel active"></div><div id="tab-growth" class="tab-panel"></div>';
    const panel = document.getElementById('tab-growth')!;
    let arrive!: (m: TabModule) => void;
    let attempts = 0;
    const draws: string[] = [];
    lazyTab(TABS.timeMachine, () => {
      attempts += 1;
      if (attempts === 1) return Promise.reject(new Error('chunk missing'));
      return new Promise<TabModule>((resolve) => (arrive = resolve));
    });

    switchTab(TABS.timeMachine);
    expect(panel.getAttribute('aria-busy')).toBe('true');
    await tabEntered(TABS.timeMachine);
    expect(panel.hasAttribute('aria-busy')).toBe(false);
    expect(panel.classList.contains('load-failed')).toBe(true);

    switchTab(TABS.timeMachine);
    expect(panel.getAttribute('aria-busy')).toBe('true');
    expect(panel.classList.contains('load-failed')).toBe(false);
    switchTab(TABS.timeMachine); // a second entry while loading keeps it busy
    arrive({ installTab: () => draws.push('install'), enterTab: () => void draws.push('draw') });
    await tabEntered(TABS.timeMachine);
    expect(panel.hasAttribute('aria-busy')).toBe(false);
    expect(attempts).toBe(2);
    expect(draws).toEqual(['install', 'draw', 'draw']);
  });
});
