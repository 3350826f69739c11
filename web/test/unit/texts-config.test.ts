import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppState } from '../../src/core/state';
import { applyTexts, isLogoAddress } from '../../src/texts/apply';
import { tourStep } from '../../src/texts/tour';
import {
  BUILTIN_TEXTS,
  currentTexts,
  emptyText,
  guideTexts,
  mergeTexts,
  pomodoroTips,
  setTextOverride,
  shareWatermark,
} from '../../src/texts/texts';

const PAGE = `
  <img id="header-logo" src="./assets/icons/logo.png"><span id="header-title">Orlune</span>
  <div id="guideOverlay"><h2 data-text="brand.name"></h2><p data-text="guide.welcomeSub"></p>
    <b data-text="guide.demoSampleTitle">示例数据</b><i data-text="guide.demoBlankDesc">x</i></div>
  <div id="rateHint"></div><p id="alarmHint"></p><p id="settingsHint"></p><p id="dataMgmtNotice"></p>
  <ul id="pomodoroTip"></ul><div id="footerText"></div><div id="footerHtml"></div>`;

const meta = (sel: string) => document.head.querySelector<HTMLMetaElement>(`meta[${sel}]`)?.content;

describe('text set merge', () => {
  const builtIn = () => JSON.parse(JSON.stringify(BUILTIN_TEXTS));
  it.each([
    ['an empty override keeps everything', {}, (t: typeof BUILTIN_TEXTS) => expect(t).toEqual(BUILTIN_TEXTS)],
    [
      'only brand.name keeps every other built-in text',
      { brand: { name: '小橙' } },
      (t: typeof BUILTIN_TEXTS) =>
        expect(t).toEqual({ ...BUILTIN_TEXTS, brand: { ...BUILTIN_TEXTS.brand, name: '小橙' } }),
    ],
    [
      'a tour of 3 entries replaces all 9',
      { tour: [{ title: 'a', text: '1' }, { title: 'b' }, 'c'] },
      (t: typeof BUILTIN_TEXTS) => expect(t.tour).toEqual([{ title: 'a', text: '1' }, { title: 'b' }, 'c']),
    ],
    [
      'a list replaces an object, a text replaces a list, null stays null',
      { guide: ['x'], pomodoro: '一条', seo: null },
      (t: typeof BUILTIN_TEXTS) => {
        expect(t.guide).toEqual(['x']);
        expect(t.pomodoro).toBe('一条');
        expect(t.seo).toBeNull();
        expect(t.footer).toBe(BUILTIN_TEXTS.footer);
      },
    ],
    [
      'nested members merge one by one and new members are added',
      { seo: { title: 'T', extra: 1 }, newText: '新' },
      (t: typeof BUILTIN_TEXTS) => {
        expect(t.seo).toEqual({ ...BUILTIN_TEXTS.seo, title: 'T', extra: 1 });
        expect((t as unknown as Record<string, unknown>).newText).toBe('新');
      },
    ],
  ])('%s', (_label, override, check) => {
    check(mergeTexts(builtIn(), override) as typeof BUILTIN_TEXTS);
  });

  it('a "__proto__" member of the answer is a member, never the prototype', () => {
    const hostile = JSON.parse('{"__proto__": {"polluted": true}, "brand": {"__proto__": {"name": "X"}}}');
    const merged = mergeTexts(builtIn(), hostile) as Record<string, unknown>;
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect((merged.brand as Record<string, unknown>).name).toBe('Orlune');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('the built-in set is never changed by a merge or by a reader', () => {
    setTextOverride({ brand: { name: 'X' }, tour: [] });
    expect(() => ((currentTexts().brand as { name: string }).name = 'Y')).toThrow();
    setTextOverride(null);
    expect(currentTexts().brand.name).toBe('Orlune');
    expect(currentTexts().tour).toHaveLength(9);
  });
});

describe('texts read by the views', () => {
  afterEach(() => setTextOverride(null));

  it('fall back to the built-in text where a view needs one', () => {
    setTextOverride({
      shareWatermark: '',
      readEmpty: null,
      planEmpty: '计划会越来越多',
      pomodoro: ['专注', 3, null, ''],
      guide: { welcomeSub: null, demoSampleTitle: '', demoBlankDesc: '自己来' },
    });
    expect(shareWatermark()).toBe('Orlune · 你的成长助手');
    expect(emptyText('readEmpty')).toBe('让读完的书越来越多吧，加油！📖');
    expect(emptyText('planEmpty')).toBe('计划会越来越多');
    expect(pomodoroTips()).toEqual(['专注', '3']);
    expect(guideTexts()).toMatchObject({ welcomeSub: '', demoSampleTitle: '示例数据', demoBlankDesc: '自己来' });
    setTextOverride({ shareWatermark: '我家的成长册', pomodoro: { a: 1 } });
    expect(shareWatermark()).toBe('我家的成长册');
    expect(pomodoroTips()).toEqual([]);
  });

  // How markup is cleaned is checked in the browser (the test DOM's parser differs from a real one).
  it('tour steps: configured entries first, built-in ones where the list stops or is blank', () => {
    expect(tourStep(8)).toEqual({ title: '我的', html: '个性化设置与账号相关功能全在这里。' });
    setTextOverride({
      tour: [{ title: '开始', text: '<b>加粗</b>' }, { title: '', text: 7 }, null],
    });
    expect(tourStep(0).title).toBe('开始');
    expect(tourStep(0).html).toContain('加粗');
    expect(tourStep(1)).toEqual({ title: '今日一览', html: '7' });
    expect(tourStep(2).title).toBe('膳食助手');
    expect(tourStep(5).title).toBe('一键打印');
  });
});

describe('applying the text set', () => {
  beforeEach(() => {
    document.head.innerHTML = '<title>x</title>';
    document.body.innerHTML = PAGE;
    AppState.mine = { anonId: 'abcd1234', firstUseDate: 0 };
  });
  afterEach(() => setTextOverride(null));

  it('without an override: built-in texts, the metadata title last, metadata created', () => {
    applyTexts();
    expect(document.title).toBe('Orlune - 家长的养育成长助手');
    expect(document.getElementById('header-title')!.textContent).toBe('Orlune');
    expect(document.querySelector('[data-text="brand.name"]')!.textContent).toBe('Orlune');
    expect(document.querySelector('[data-text="guide.welcomeSub"]')!.textContent).toBe(
      '专为中国父母打造的养育成长助手！',
    );
    expect(document.getElementById('settingsHint')!.textContent).toBe('⚙️ 设置说明：所有改动自动保存，刷新不丢。');
    expect(document.querySelectorAll('#pomodoroTip li')).toHaveLength(4);
    expect(meta('property="og:title"')).toBe('Orlune orlune');
    expect(meta('property="og:type"')).toBe('website');
    expect(meta('name="twitter:card"')).toBe('summary_large_image');
  });

  it('an override: texts it names, empty hints when missing, og members from the description', () => {
    setTextOverride({
      brand: { name: '小橙养育', logo: 'javascript:alert(1)' },
      guide: { welcomeSub: '欢迎', demoSampleTitle: '' },
      footer: 42,
      settingsHint: null,
      alarmHint: null,
      pomodoro: ['<b>一条</b>'],
      seo: { title: '', description: '描述', ogTitle: '', ogDescription: '' },
    });
    applyTexts();
    expect(document.title).toBe('小橙养育');
    expect(document.getElementById('header-title')!.textContent).toBe('小橙养育');
    expect(document.getElementById('header-logo')!.getAttribute('src')).toBe('./assets/icons/logo.png');
    expect(document.querySelector('[data-text="brand.name"]')!.textContent).toBe('小橙养育');
    expect(document.querySelector('[data-text="guide.welcomeSub"]')!.textContent).toBe('欢迎');
    expect(document.querySelector('[data-text="guide.demoSampleTitle"]')!.textContent).toBe('示例数据');
    expect(document.getElementById('footerText')!.textContent).toBe('42');
    expect(document.getElementById('settingsHint')!.textContent).toBe('');
    expect(document.getElementById('alarmHint')!.textContent).toBe('');
    expect(document.getElementById('pomodoroTip')!.innerHTML).toContain('&lt;b&gt;一条&lt;/b&gt;');
    expect(meta('name="description"')).toBe('描述');
    expect(meta('property="og:description"')).toBe('描述');
  });

  it('markup: plain text at once, tags once the sanitiser has loaded, never an older text over a newer one', async () => {
    applyTexts();
    // "<60%" is text to the HTML parser: it goes in as it is, without the sanitiser.
    expect(document.getElementById('rateHint')!.textContent).toBe(BUILTIN_TEXTS.rateHint);

    setTextOverride({ footerHtml: '<i>页脚</i>', rateHint: '<i>慢</i>' });
    applyTexts();
    setTextOverride({ footerHtml: '<i>页脚</i>', rateHint: '快 <60%' });
    applyTexts();
    expect(document.getElementById('rateHint')!.textContent).toBe('快 <60%');
    await vi.waitFor(() => expect(document.getElementById('footerHtml')!.textContent).toBe('页脚'));
    expect(document.getElementById('rateHint')!.textContent).toBe('快 <60%');
  });

  it('the family title and logo win over the brand and the metadata title', () => {
    const logo = 'data:image/jpeg;base64,/9j/AA==';
    AppState.mine = { anonId: 'abcd1234', firstUseDate: 0, profile: { title: ' 苗苗家 ', logo } };
    setTextOverride({ brand: { name: '小橙养育', logo: 'https://cdn.example/l.png' } });
    applyTexts();
    expect(document.title).toBe('苗苗家');
    expect(document.getElementById('header-title')!.textContent).toBe('苗苗家');
    expect(document.getElementById('header-logo')!.getAttribute('src')).toBe(logo);

    // Cleared on the mine tab: the configured brand comes back, the document takes the metadata title.
    AppState.mine = { anonId: 'abcd1234', firstUseDate: 0, profile: { title: '   ', logo: null } };
    applyTexts();
    expect(document.getElementById('header-title')!.textContent).toBe('小橙养育');
    expect(document.getElementById('header-logo')!.getAttribute('src')).toBe('https://cdn.example/l.png');
    expect(document.title).toBe('Orlune - 家长的养育成长助手');
  });

  it.each([
    ['./assets/icons/logo.png', true],
    ['/icons/a.png', true],
    ['https://cdn.example/a.png', true],
    ['data:image/png;base64,AA', true],
    ['javascript:alert(1)', false],
    ['data:text/html,<b>', false],
    ['//evil.example/a.png', false],
    ['', false],
  ])('logo address %s allowed: %s', (address, allowed) => {
    expect(isLogoAddress(address)).toBe(allowed);
  });
});
