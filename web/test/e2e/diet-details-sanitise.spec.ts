import { expect, test } from '@playwright/test';
import { build } from 'vite';

// The sanitiser of the service's markup (the guides' overrides among it) relies on the browser's
// own parser (DOMPurify), so it is checked in Chromium: the module is bundled as it ships and
// loaded into a blank page.
let bundle = '';

test.beforeAll(async () => {
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: 'src/core/serviceMarkup.ts', formats: ['iife'], name: 'Markup' },
    },
  });
  const result = Array.isArray(out) ? out[0]! : out;
  if (!('output' in result)) throw new Error('unexpected build result');
  bundle = result.output[0].code;
});

test('service guide markup keeps its structure and classes and loses scripts, handlers and script addresses', async ({
  page,
}) => {
  await page.setContent('<div id="out"></div>');
  await page.addScriptTag({ content: bundle });
  const seen = await page.evaluate(() => {
    const w = window as unknown as { Markup: { sanitizeServiceMarkup: (s: string) => string }; hacked?: boolean };
    const out = document.getElementById('out')!;
    out.innerHTML = w.Markup.sanitizeServiceMarkup(
      '<h3 class="guide-h">新指南</h3><p class="guide-src" onclick="window.hacked=true">来源 <b>粗</b> <em>斜</em> <strong>强</strong></p>' +
        '<ol class="guide-ol"><li>一</li></ol><ul class="guide-ul"><li>二</li></ul>' +
        '<table class="guide-tbl"><thead><tr><th>层</th></tr></thead><tbody><tr><td>谷薯</td></tr></tbody></table>' +
        '<p class="guide-tip-strong">提示</p><img src="x" onerror="window.hacked=true"><script>window.hacked=true</script>' +
        '<a href="javascript:window.hacked=true">链接</a><a href=" JaVaScRiPt:alert(1)">链接2</a><style>body{display:none}</style>' +
        '<svg><script>window.hacked=true</script></svg><iframe src="javascript:window.hacked=true"></iframe>',
    );
    for (const el of out.querySelectorAll<HTMLElement>('[onclick], a')) el.click();
    return {
      kept: [
        'h3.guide-h',
        'p.guide-src',
        'p.guide-src b',
        'p.guide-src em',
        'p.guide-src strong',
        'ol.guide-ol li',
        'ul.guide-ul li',
        'table.guide-tbl th',
        'table.guide-tbl td',
        'p.guide-tip-strong',
      ].filter((sel) => out.querySelector(sel) !== null).length,
      dropped: out.querySelectorAll('script, style, svg, iframe, [onclick], [onerror]').length,
      hrefs: [...out.querySelectorAll('a')].map((a) => a.getAttribute('href')),
      text: out.textContent,
      hacked: w.hacked === true,
    };
  });
  expect(seen.kept).toBe(10);
  expect(seen.dropped).toBe(0);
  expect(seen.hrefs).toEqual([null, null]);
  expect(seen.text).toContain('新指南');
  expect(seen.hacked).toBe(false);
});
