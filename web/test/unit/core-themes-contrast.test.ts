import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { contrastRatio, mix, over, worstOverGradient } from '../../src/core/contrast';
import { NEUTRAL_CATEGORY_COLOR, NEUTRAL_CATEGORY_TEXT, SCHEDULE_CATEGORIES } from '../../src/core/shell';
import { THEMES } from '../../src/core/themes';

describe('contrast arithmetic', () => {
  test.each([
    ['#ffffff', '#000000', 21],
    ['#fff', '#fff', 1],
    ['#ffffff', '#f59e0b', 2.15],
    ['#a08c66', '#ffffff', 3.26],
    ['#facc15', '#fef9c3', 1.43],
  ])('%s on %s is %d : 1', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });

  test('translucent colours are laid over their background; gradients are sampled', () => {
    expect(over('rgba(0,0,0,.5)', '#ffffff')).toBe('#808080');
    expect(over('#2563eb33', '#ffffff')).toBe('#d3e0fb');
    expect(mix('#000000', '#ffffff', 0.5)).toBe('#808080');
    // The worst point of a gradient is its darker end for dark text.
    expect(worstOverGradient('#000000', '#ffffff', '#808080')).toBeCloseTo(contrastRatio('#000000', '#808080'), 5);
  });
});

const LARGE = 3;
const NORMAL = 4.5;

/** What each theme draws: [what, foreground, background(s), least ratio]. */
function pairs(vars: Record<string, string>): Array<[string, string, string, number]> {
  const v = (k: string): string => {
    const value = vars[k];
    if (value === undefined) throw new Error('theme lacks ' + k);
    return value === '#fff' ? '#ffffff' : value;
  };
  const surfaces: Array<[string, string]> = [
    ['page', v('--bg')],
    ['card', v('--card-bg')],
    ['row and button', v('--hover')],
    ['accent background', v('--accent-bg')],
  ];
  const list: Array<[string, string, string, number]> = [];
  for (const [where, bg] of surfaces) {
    list.push([`text on ${where}`, v('--text'), bg, NORMAL]);
    list.push([`muted text on ${where}`, v('--muted'), bg, NORMAL]);
    list.push([`deep accent text on ${where}`, v('--accent-deep'), bg, NORMAL]);
    list.push([`focus ring on ${where}`, v('--accent-deep'), bg, LARGE]);
  }
  list.push(['text on the accent fill (primary buttons, active tab)', v('--on-accent'), v('--accent'), NORMAL]);
  const [g0, g1] = v('--grad').split(',') as [string, string];
  for (let i = 0; i <= 20; i++) {
    const stop = mix(g0, g1, i / 20);
    list.push([`header text on the gradient at ${i * 5}%`, v('--on-accent'), stop, NORMAL]);
    list.push([`date badge text at ${i * 5}%`, v('--on-accent'), over('rgba(255,255,255,.3)', stop), NORMAL]);
    // The theme dots' ring and the large-text button's outline are control boundaries.
    list.push([`header control outline at ${i * 5}%`, v('--on-accent'), stop, LARGE]);
  }
  for (const c of [
    ...SCHEDULE_CATEGORIES,
    { id: '其他', color: NEUTRAL_CATEGORY_COLOR, text: NEUTRAL_CATEGORY_TEXT },
  ]) {
    list.push([`header badge ${c.id}`, v('--text'), over(c.color + '33', '#ffffff'), NORMAL]);
    for (const [where, bg] of surfaces.slice(0, 3)) {
      list.push([`schedule chip ${c.id} on ${where}`, c.text, over(c.color + '22', bg), NORMAL]);
    }
  }
  return list;
}

describe('every theme reads', () => {
  for (const theme of THEMES) {
    test(`${theme.label}: every text and control reaches its ratio`, () => {
      const failing = pairs(theme.vars)
        .map(([what, fg, bg, least]) => ({ what, ratio: Math.round(contrastRatio(fg, bg) * 100) / 100, least }))
        .filter((p) => p.ratio < p.least);
      expect(failing).toEqual([]);
    });
  }

  test('the style sheet defaults equal the warm theme', () => {
    const css = readFileSync(resolve(import.meta.dirname, '../../src/core/styles.css'), 'utf8');
    const root = /:root\s*{([^}]*)}/.exec(css)![1]!;
    const warm = THEMES.find((t) => t.id === 'warm')!;
    for (const [prop, value] of Object.entries(warm.vars)) {
      const m = new RegExp(`${prop}:\\s*([^;]+);`).exec(root);
      expect(m?.[1]?.replace(/\s+/g, ''), prop).toBe(value.replace(/\s+/g, '').replace(/\.(\d)/g, '0.$1'));
    }
  });
});
