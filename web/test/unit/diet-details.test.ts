import { render } from 'lit-html';
import { beforeEach, describe, expect, it } from 'vitest';
import { algoBody, builtInGuide, guideBody, holdGuideOverrides } from '../../src/diet/details/guides';
import { buildLinkIndex, linkIndexFor, linkLine, type LinkPiece } from '../../src/diet/catalogue/linkIndex';
import { lookUpFoods, NUTRITION_NOTE } from '../../src/diet/catalogue/nutritionSearch';

/** A linked line written compactly: links as [text→id], plain text as is. */
const show = (pieces: LinkPiece[]): string =>
  pieces.map((p) => (typeof p === 'string' ? p : `[${p.text}→${p.id}]`)).join('');

describe('ingredient link index', () => {
  it.each([
    {
      what: 'the longer of two overlapping names wins; a lone shorter name links to its own entry',
      list: [
        { id: 'egg', name: '鸡蛋' },
        { id: 'yolk', name: '蛋' },
      ],
      line: '鸡蛋2个，蛋黄',
      want: '[鸡蛋→egg]2个，[蛋→yolk]黄',
    },
    {
      what: 'of names starting at the same place the longest wins, whatever the list order',
      list: [
        { id: 'c', name: '鸡' },
        { id: 'egg', name: '鸡蛋' },
        { id: 'white', name: '鸡蛋白' },
      ],
      line: '鸡蛋白1个 鸡蛋2个 鸡腿',
      want: '[鸡蛋白→white]1个 [鸡蛋→egg]2个 [鸡→c]腿',
    },
    {
      what: 'two names in one line give two links',
      list: [
        { id: 'p', name: '猪肉' },
        { id: 'g', name: '生姜' },
      ],
      line: '猪肉200g 生姜3片',
      want: '[猪肉→p]200g [生姜→g]3片',
    },
    {
      what: 'characters with a meaning in patterns are plain text',
      list: [
        { id: 'tu', name: '鸡蛋(土)' },
        { id: 'c', name: 'C+' },
        { id: 'dot', name: 'a.b' },
        { id: 'br', name: '[x]$' },
      ],
      line: '鸡蛋(土)1个 C+ axb a.b [x]$ C',
      want: '[鸡蛋(土)→tu]1个 [C+→c] axb [a.b→dot] [[x]$→br] C',
    },
    {
      what: 'an alias links to its ingredient; empty aliases are ignored',
      list: [{ id: 'tomato', name: '番茄', alias: ['西红柿', ''] }],
      line: '西红柿2个 番茄酱',
      want: '[西红柿→tomato]2个 [番茄→tomato]酱',
    },
    {
      what: 'an alias equal to an earlier name belongs to the later entry',
      list: [
        { id: 'a', name: '土豆' },
        { id: 'b', name: '马铃薯', alias: ['土豆'] },
      ],
      line: '土豆丝',
      want: '[土豆→b]丝',
    },
    {
      what: 'a name equal to an earlier alias belongs to the later entry',
      list: [
        { id: 'a', name: '番茄', alias: ['西红柿'] },
        { id: 'b', name: '西红柿' },
      ],
      line: '西红柿',
      want: '[西红柿→b]',
    },
    {
      what: 'an empty name gives no entry but its aliases do',
      list: [
        { id: 'x', name: '', alias: ['芫荽'] },
        { id: 'y', name: '香菜' },
      ],
      line: '香菜 芫荽',
      want: '[香菜→y] [芫荽→x]',
    },
    {
      what: 'matching works on the raw text, never inside an escape sequence',
      list: [
        { id: 'amp', name: 'amp' },
        { id: 'and', name: '&' },
      ],
      line: '盐&糖 <amp>',
      want: '盐[&→and]糖 <[amp→amp]>',
    },
  ])('$what', ({ list, line, want }) => {
    expect(show(linkLine(buildLinkIndex(list), line))).toBe(want);
  });

  it('leaves lines whole when there is no index or it is empty', () => {
    expect(linkLine(null, '鸡蛋1个')).toEqual(['鸡蛋1个']);
    expect(linkLine(buildLinkIndex([]), '鸡蛋1个')).toEqual(['鸡蛋1个']);
    expect(linkIndexFor(null)).toBeNull();
  });

  it('is rebuilt when the ingredient list is replaced, and only then', () => {
    const first = [{ id: 'a', name: '葱' }];
    const index = linkIndexFor(first);
    expect(linkIndexFor(first)).toBe(index);
    const second = [{ id: 'b', name: '蒜' }];
    expect(show(linkLine(linkIndexFor(second), '葱蒜'))).toBe('葱[蒜→b]');
  });
});

describe('food nutrition lookup', () => {
  const table: Record<string, unknown> = {
    '鸡蛋（白皮）': { kcal: 138, p: 12.7, f: 9, c: 1.5, src: '标准版第6版' },
    鸭蛋: { kcal: 180, p: null, f: 13, c: 3.1 },
    Egg: { kcal: 1, p: 1, f: 1, c: 1 },
    大米: { kcal: 346, p: 7.4, f: 0.8, c: 77.9 },
  };

  it('shows the note for an empty or blank query', () => {
    expect(lookUpFoods(table, '')).toEqual({ kind: 'note', text: NUTRITION_NOTE });
    expect(lookUpFoods(table, '   ')).toEqual({ kind: 'note', text: NUTRITION_NOTE });
  });

  it('finds foods by substring in table order, without case folding, "-" for missing values', () => {
    const result = lookUpFoods(table, ' 蛋 ');
    expect(result).toEqual({
      kind: 'foods',
      foods: [
        { name: '鸡蛋（白皮）', kcal: '138', protein: '12.7', fat: '9', carbs: '1.5', src: '标准版第6版' },
        { name: '鸭蛋', kcal: '180', protein: '-', fat: '13', carbs: '3.1', src: null },
      ],
    });
    expect(lookUpFoods(table, 'egg')).toEqual({ kind: 'none', text: '没找到「egg」的营养数据' });
  });

  it('lists the first 20 of 35 matches', () => {
    const big: Record<string, unknown> = {};
    for (let i = 0; i < 35; i++) big['豆' + i] = { kcal: i };
    const result = lookUpFoods(big, '豆');
    expect(result.kind === 'foods' && result.foods.map((f) => f.name)).toEqual(
      Array.from({ length: 20 }, (_, i) => '豆' + i),
    );
  });

  it('says the table is not downloaded yet rather than that nothing matched', () => {
    expect(lookUpFoods(null, '鸡蛋')).toEqual({ kind: 'none', text: '营养数据还没下载下来，联网后重新打开应用再查' });
    expect(lookUpFoods(null, ' ')).toEqual({ kind: 'note', text: NUTRITION_NOTE });
    expect(lookUpFoods({}, '鸡蛋')).toEqual({ kind: 'none', text: '没找到「鸡蛋」的营养数据' });
  });
});

// DOMPurify does not work faithfully under happy-dom; what the sanitiser keeps and drops is
// tested in Chromium (e2e/diet-details-sanitise.spec.ts). Here: which content is chosen.
describe('dietary guide and explanation', () => {
  let box: HTMLElement;
  beforeEach(async () => {
    await holdGuideOverrides(null);
    box = document.createElement('div');
  });

  it('builds the guide with three pagoda tables of thirteen rows', () => {
    render(builtInGuide(), box);
    const tables = box.querySelectorAll('table.guide-tbl');
    expect(tables).toHaveLength(3);
    for (const t of tables) expect(t.querySelectorAll('tbody tr')).toHaveLength(13);
    const rowText = (t: Element, i: number) =>
      (t.querySelectorAll('tbody tr')[i]!.textContent ?? '').replace(/\s+/g, ' ').trim();
    expect(rowText(tables[0]!, 0)).toBe('1 谷薯 谷类（含全谷杂豆30-70g） 150-200g');
    expect(rowText(tables[2]!, 0)).toBe('1 谷薯 谷类（含全谷杂豆50-100g） 250-300g');
    expect(rowText(tables[1]!, 12)).toBe('饮水 白水 男1300 / 女1100 ml/天');
    expect(box.querySelectorAll('ol.guide-ol li')).toHaveLength(8);
    expect(box.textContent).toContain('视屏<2小时/天。');
  });

  it('replaces the built-in content only with a non-empty override text, once it has been made safe', async () => {
    const ready = holdGuideOverrides({ guideMdHtml: '<p>新指南</p>', algoMdHtml: '' });
    render(guideBody(), box);
    expect(box.textContent).toContain('膳食指南（推荐量');
    await ready;
    render(guideBody(), box);
    expect(box.textContent).toContain('新指南');
    expect(box.textContent).not.toContain('膳食指南（推荐量');
    render(algoBody(), box);
    expect(box.querySelector('.guide-h')?.textContent).toBe('Orlune · 智能推荐是怎么帮你想的');
    await holdGuideOverrides({ guideMdHtml: 42 });
    render(guideBody(), box);
    expect(box.querySelector('.guide-h')?.textContent).toBe('Orlune · 膳食指南（推荐量 / 宝塔 / 准则）');
  });
});
