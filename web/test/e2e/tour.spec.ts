import { expect, test, type Page } from '@playwright/test';
import { axeFindings } from './a11y';
import { openApp } from './helpers';

/** The steps as the user meets them: the tab shown, the ringed element and the card's title. */
const STEPS = [
  { tab: 'settings', target: '#bottomNav .nav-btn[data-tab="settings"]', title: '设置项目', emoji: '\u2699\uFE0F' },
  { tab: 'today', target: '#bottomNav .nav-btn[data-tab="today"]', title: '今日一览', emoji: '\u{1F6F0}\uFE0F' },
  { tab: 'check', target: '#bottomNav .nav-btn[data-tab="check"]', title: '膳食助手', emoji: '\u{1F371}\uFE0F' },
  { tab: 'timer', target: '#bottomNav .nav-btn[data-tab="timer"]', title: '学伴专注', emoji: '\u{1F91D}' },
  { tab: 'read', target: '#bottomNav .nav-btn[data-tab="read"]', title: '万能计划', emoji: '\u{1F4CB}' },
  { tab: 'settings', target: '[data-tour-title="打印"]', title: '一键打印', emoji: '\u{1F5A8}\uFE0F' },
  { tab: 'settings', target: '[data-tour-title="数据"]', title: '数据管理', emoji: '\u{1F4BE}' },
  { tab: 'growth', target: '#dateBadge', title: '时光机', emoji: '\u{1F573}\uFE0F' },
  { tab: 'mine', target: '#header-logo', title: '我的', emoji: '\u{1F464}' },
];

const PHONE = { width: 390, height: 844 };
const WIDE = { width: 1280, height: 800 };

const card = (page: Page) => page.locator('#tourOverlay');
const spotlight = (page: Page) => page.locator('#tourSpotlight');
const prompt = (page: Page) => page.locator('#installPromptOverlay');

/** Opens settings and presses "功能引导"; the tour's first card is up when this returns. */
async function startFromSettings(page: Page): Promise<void> {
  await page.locator('.nav-btn[data-tab="settings"]').click();
  await expect(page.locator('#tab-settings')).not.toHaveAttribute('aria-busy', 'true');
  await page.locator('#tourBtn').click();
  await expect(page.getByRole('dialog', { name: STEPS[0]!.title })).toBeVisible();
}

/** Where the card, the spotlight, the target and the navigation bar stand, in CSS pixels. */
async function layout(page: Page, target: string) {
  return page.evaluate((sel) => {
    const box = (el: Element | null) => {
      if (!el || (el as HTMLElement).hidden) return null;
      const r = el.getBoundingClientRect();
      return { top: r.top, left: r.left, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    return {
      card: box(document.getElementById('tourOverlay'))!,
      spot: box(document.getElementById('tourSpotlight')),
      target: box(document.querySelector(sel))!,
      nav: box(document.getElementById('bottomNav'))!,
      vw: window.innerWidth,
      vh: window.innerHeight,
    };
  }, target);
}

/** Installs a synthetic install offer; answers whether the app took it over (default prevented). */
async function dispatchInstallOffer(page: Page): Promise<boolean> {
  return page.evaluate(() => {
    const w = window as unknown as { prompted: number };
    w.prompted = 0;
    const ev = new Event('beforeinstallprompt', { cancelable: true }) as Event & { prompt?: () => Promise<unknown> };
    ev.prompt = () => {
      w.prompted++;
      return Promise.resolve({ outcome: 'dismissed', platform: '' });
    };
    window.dispatchEvent(ev);
    return ev.defaultPrevented;
  });
}

test.describe('feature tour', () => {
  for (const [name, size, start, bigText] of [
    ['phone', PHONE, 'guide', false],
    ['wide window', WIDE, 'settings', false],
    ['phone in large-text mode', PHONE, 'settings', true],
  ] as const) {
    test(`a full run on a ${name} from the ${start}: every step's tab, ring and card placement, then "完成"`, async ({
      page,
    }) => {
      await page.setViewportSize(size);
      const errors = await openApp(page, {
        guideSeen: start !== 'guide',
        storage: bigText ? { orlune_fontsize_v1: 'true' } : {},
      });
      if (bigText) await expect(page.locator('html')).toHaveClass(/\bbig-font\b/);
      if (start === 'guide') {
        // Completing the first-run guide starts the tour at step 1.
        await page.getByRole('radio', { name: /示例数据/ }).click();
        await page.locator('#guideAgree').check();
        await page.locator('#guideStartBtn').click();
        await expect(page.locator('#guideOverlay')).toHaveCount(0);
        await expect(page.getByRole('dialog', { name: STEPS[0]!.title })).toBeVisible();
      } else await startFromSettings(page);
      const next = page.locator('#tourNext');

      for (const [i, step] of STEPS.entries()) {
        if (i > 0) await next.click();
        await expect(card(page).locator('#tourTitle')).toHaveText(step.title);
        await expect(page.locator('#tourEmoji')).toHaveText(step.emoji);
        await expect(page.locator(`#tab-${step.tab}`)).toHaveClass(/\bactive\b/);
        await expect(page.locator(`#tab-${step.tab}`)).not.toHaveAttribute('aria-busy', 'true');
        await expect(next).toHaveText(i === STEPS.length - 1 ? '完成' : '下一步');
        await expect(spotlight(page)).toBeVisible();

        // The card and the ring have settled once their transitions are over and the ring
        // stands 6 px around its target (clipped at 0).
        await expect
          .poll(() =>
            page.evaluate(() =>
              ['tourOverlay', 'tourSpotlight'].every((id) => document.getElementById(id)!.getAnimations().length === 0),
            ),
          )
          .toBe(true);
        await expect
          .poll(async () => {
            const l = await layout(page, step.target);
            if (!l.spot) return 'no spotlight';
            const want = { left: Math.max(0, l.target.left - 6), top: Math.max(0, l.target.top - 6) };
            return Math.abs(l.spot.left - want.left) < 1.5 &&
              Math.abs(l.spot.top - want.top) < 1.5 &&
              Math.abs(l.spot.right - (l.target.right + 6)) < 1.5 &&
              Math.abs(l.spot.bottom - (l.target.bottom + 6)) < 1.5
              ? 'ringed'
              : JSON.stringify(l);
          })
          .toBe('ringed');

        const l = await layout(page, step.target);
        // The card is whole in the window, centred, and does not cover what it explains.
        expect(l.card.top).toBeGreaterThanOrEqual(0);
        expect(l.card.left).toBeGreaterThanOrEqual(0);
        expect(l.card.right).toBeLessThanOrEqual(l.vw);
        expect(l.card.bottom).toBeLessThanOrEqual(l.vh);
        expect(Math.abs((l.card.left + l.card.right) / 2 - l.vw / 2)).toBeLessThan(1.5);
        const covers =
          l.card.left < l.target.right &&
          l.target.left < l.card.right &&
          l.card.top < l.target.bottom &&
          l.target.top < l.card.bottom;
        expect(covers, `step ${i + 1} card covers its target`).toBe(false);
        // The target is in the window (scrolled to it when needed).
        expect(l.target.top).toBeGreaterThanOrEqual(0);
        expect(l.target.bottom).toBeLessThanOrEqual(l.vh);

        if (size === PHONE) {
          // The bottom bar: the card stands 12 px above it (unless moved off a target).
          expect(l.card.bottom).toBeLessThanOrEqual(l.nav.top - 11);
          if (step.target.includes('nav-btn')) expect(l.nav.top - l.card.bottom).toBeCloseTo(12, 0);
        } else if (step.target.includes('nav-btn') || step.target.startsWith('#')) {
          // The side column adds nothing: 12 px above the window's bottom edge.
          expect(l.vh - l.card.bottom).toBeCloseTo(12, 0);
        }
      }

      if (size === PHONE) {
        // Every control of the card is a 44 px target.
        for (const el of await page.locator('#tourOverlay button').all()) {
          const b = (await el.boundingBox())!;
          expect(b.width).toBeGreaterThanOrEqual(44);
          expect(b.height).toBeGreaterThanOrEqual(44);
        }
      }
      await next.click();
      await expect(card(page)).toBeHidden();
      await expect(spotlight(page)).toBeHidden();
      // The user stays on the tab of the last step.
      await expect(page.locator('#tab-mine')).toHaveClass(/\bactive\b/);
      await expect(prompt(page)).toBeVisible();
      expect(errors).toEqual([]);
    });
  }

  test('dots: one per step with its tooltip; a dot jumps there; earlier dots show as done', async ({ page }) => {
    const errors = await openApp(page);
    await startFromSettings(page);
    const dots = page.locator('#tourDots button');
    await expect(dots).toHaveCount(9);
    for (const [i, step] of STEPS.entries()) {
      await expect(dots.nth(i)).toHaveAttribute('title', `第 ${i + 1} 步：${step.title}`);
      await expect(dots.nth(i)).toHaveAccessibleName(`第 ${i + 1} 步：${step.title}`);
    }
    await expect(dots.nth(0)).toHaveAttribute('aria-current', 'step');

    await dots.nth(3).click();
    await expect(page.locator('#tourTitle')).toHaveText('学伴专注');
    await expect(page.locator('#tab-timer')).toHaveClass(/\bactive\b/);
    const classes = await page.locator('#tourDots button').evaluateAll((els) => els.map((e) => e.className));
    expect(classes).toEqual([
      'tour-dot done',
      'tour-dot done',
      'tour-dot done',
      'tour-dot current',
      ...Array(5).fill('tour-dot'),
    ]);
    await expect(dots.nth(3)).toHaveAttribute('aria-current', 'step');
    // The clicked dot keeps the focus after the dots are drawn anew.
    await expect(dots.nth(3)).toBeFocused();

    // A step whose element is missing is shown without a spotlight.
    await page.evaluate(() => document.querySelector('[data-tour-title="打印"]')?.removeAttribute('data-tour-title'));
    await dots.nth(5).click();
    await expect(page.locator('#tourTitle')).toHaveText('一键打印');
    await expect(page.locator('#tab-settings')).toHaveClass(/\bactive\b/);
    await expect(spotlight(page)).toBeHidden();
    await expect(card(page)).toBeVisible();
    // Back on a step with a target, the ring returns.
    await dots.nth(6).click();
    await expect(page.locator('#tourTitle')).toHaveText('数据管理');
    await expect(spotlight(page)).toBeVisible();
    expect(errors).toEqual([]);
  });

  test('keyboard: focus moves to the card, arrows step, Tab stays inside, Escape skips, focus returns', async ({
    page,
  }) => {
    const errors = await openApp(page);
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await page.locator('#tourBtn').focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: '设置项目' });
    await expect(dialog).toBeVisible();
    await expect(dialog).toHaveAttribute('aria-modal', 'true');
    await expect(card(page)).toBeFocused();
    expect(await axeFindings(page, ['#tourOverlay'])).toEqual([]);

    await page.keyboard.press('ArrowRight');
    await expect(page.locator('#tourTitle')).toHaveText('今日一览');
    await expect(page.locator('#tab-today')).toHaveClass(/\bactive\b/);
    await page.keyboard.press('ArrowDown');
    await expect(page.locator('#tourTitle')).toHaveText('膳食助手');
    await page.keyboard.press('ArrowLeft');
    await expect(page.locator('#tourTitle')).toHaveText('今日一览');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp'); // nothing before the first step
    await expect(page.locator('#tourTitle')).toHaveText('设置项目');

    // Nine dots and two buttons: Tab goes round inside the card.
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('#tourOverlay'))).toBe(true);
    }
    await page.locator('#tourNext').focus();
    await page.keyboard.press('Enter');
    await expect(page.locator('#tourTitle')).toHaveText('今日一览');
    await expect(page.locator('#tourNext')).toBeFocused();

    await page.keyboard.press('Escape');
    await expect(card(page)).toBeHidden();
    await expect(spotlight(page)).toBeHidden();
    // The install prompt follows on the web and takes the focus; closing it gives the focus
    // back to the element that was focused before the tour, when it is still shown.
    const install = page.getByRole('dialog', { name: '添加到主屏幕' });
    await expect(install).toBeVisible();
    await expect(page.locator('#installLaterBtn')).toBeFocused();
    expect(await axeFindings(page, ['#installPromptOverlay'])).toEqual([]);
    await page.keyboard.press('Escape');
    await expect(install).toBeHidden();
    // The tour ended on the Today tab: the settings button is hidden, so a control of Today takes the focus.
    expect(await page.evaluate(() => !!document.activeElement?.closest('#tab-today'))).toBe(true);
    expect(errors).toEqual([]);
  });

  test("the tour's code failing to arrive: a clear message, nothing else changes", async ({ page }) => {
    await openApp(page);
    await page.route(/\/assets\/tour-[\w-]+\.js$/, (route) => route.abort());
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await expect(page.locator('#tab-settings')).not.toHaveAttribute('aria-busy', 'true');
    await page.locator('#tourBtn').click();
    await expect(page.locator('.toast')).toHaveText('功能引导加载失败，请检查网络后重试');
    await expect(card(page)).toHaveCount(0);
    await expect(page.locator('#tab-settings')).toHaveClass(/\bactive\b/);
  });

  test('"跳过" ends the tour on the tab shown; starting again begins at step 1', async ({ page }) => {
    const errors = await openApp(page);
    await startFromSettings(page);
    await page.locator('#tourNext').click();
    await page.locator('#tourNext').click();
    await expect(page.locator('#tourTitle')).toHaveText('膳食助手');
    await page.locator('#tourSkip').click();
    await expect(card(page)).toBeHidden();
    await expect(page.locator('#tab-check')).toHaveClass(/\bactive\b/);
    await page.locator('#installLaterBtn').click();
    await expect(prompt(page)).toBeHidden();

    await startFromSettings(page);
    await page.locator('#tourNext').click();
    await expect(page.locator('#tourTitle')).toHaveText('今日一览');
    // Starting while the tour shows begins again at step 1.
    await page.evaluate(() => document.getElementById('tourBtn')?.click());
    await expect(page.locator('#tourTitle')).toHaveText('今日一览');
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await page.locator('#tourBtn').click();
    await expect(page.locator('#tourTitle')).toHaveText('设置项目');
    await expect(page.locator('#tourDots button').first()).toHaveAttribute('aria-current', 'step');
    expect(errors).toEqual([]);
  });

  test('texts from the text configuration; a short list or an entry lacking a text keeps the built-in one', async ({
    page,
  }) => {
    await page.route('**/api/config?product=orlune', (route) =>
      route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({
          ok: true,
          config: {
            texts: {
              brand: { name: '小橙' },
              tour: [
                { title: '先看设置', text: '在这里填写<b>档案</b><img src=x onerror="window.__pwned=1">' },
                { title: '只有标题' },
                { title: '<i>看菜单</i>', text: '一周食谱' },
              ],
            },
          },
        }),
      }),
    );
    const errors = await openApp(page);
    // The configuration has arrived once the brand it names is shown.
    await expect(page.locator('#header-title')).toHaveText('小橙');
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await page.locator('#tourBtn').click();
    await expect(page.getByRole('dialog', { name: '先看设置' })).toBeVisible();
    await expect(page.locator('#tourText b')).toHaveText('档案');
    expect(await page.locator('#tourText').innerHTML()).not.toMatch(/onerror|src=/);
    // Bold text shows in the deep accent colour.
    expect(await page.locator('#tourText b').evaluate((b) => getComputedStyle(b).color)).toBe('rgb(180, 83, 9)');
    const tips = await page.locator('#tourDots button').evaluateAll((els) => els.map((e) => e.getAttribute('title')));
    expect(tips.slice(0, 4)).toEqual([
      '第 1 步：先看设置',
      '第 2 步：只有标题',
      '第 3 步：<i>看菜单</i>',
      '第 4 步：学伴专注',
    ]);

    await page.locator('#tourNext').click();
    await expect(page.locator('#tourTitle')).toHaveText('只有标题');
    await expect(page.locator('#tourText')).toHaveText(/^置顶目标醒目倒计时/);
    await page.locator('#tourNext').click();
    // The title is text, never markup.
    await expect(page.locator('#tourTitle')).toHaveText('<i>看菜单</i>');
    await expect(page.locator('#tourText')).toHaveText('一周食谱');
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(errors).toEqual([]);
  });

  test('reduced motion: the card and the ring move without animation', async ({ page }) => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openApp(page);
    await startFromSettings(page);
    const durations = await page.evaluate(() =>
      ['tourOverlay', 'tourSpotlight'].map((id) => getComputedStyle(document.getElementById(id)!).transitionDuration),
    );
    // No transition lasts long enough to be seen (a thousandth of a second at most).
    expect(durations.every((d) => d.split(',').every((x) => parseFloat(x) < 0.001))).toBe(true);
  });

  test('text of the card and the prompt reaches 4.5:1 in every theme', async ({ page }) => {
    await openApp(page);
    for (const theme of ['warm', 'cool', 'hi']) {
      await page.locator(`#themeBtns [data-theme="${theme}"]`).click();
      await startFromSettings(page);
      await page.locator('#tourSkip').click();
      await expect(prompt(page)).toBeVisible();
      const ratios = await page.evaluate(() => {
        const rgb = (c: string) => (c.match(/[\d.]+/g) ?? []).map(Number);
        const lum = ([r, g, b]: number[]) => {
          const f = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
          return 0.2126 * f(r!) + 0.7152 * f(g!) + 0.0722 * f(b!);
        };
        /** The first opaque background behind the element. */
        const background = (el: Element | null): number[] => {
          for (; el; el = el.parentElement) {
            const c = rgb(getComputedStyle(el).backgroundColor);
            if (c.length === 3 || c[3] === 1) return c.slice(0, 3);
          }
          return [255, 255, 255];
        };
        const ratio = (el: Element) => {
          const a = lum(rgb(getComputedStyle(el).color));
          const b = lum(background(el));
          return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        };
        const overlay = document.getElementById('tourOverlay')!;
        overlay.hidden = false; // measured while hidden from view would give the same colours
        const ids = ['tourTitle', 'tourText', 'tourCount', 'tourSkip', 'tourNext'];
        ids.push('installTitle', 'installText', 'installManual', 'installLaterBtn');
        const out = Object.fromEntries(ids.map((id) => [id, ratio(document.getElementById(id)!)]));
        overlay.hidden = true;
        return out;
      });
      for (const [id, r] of Object.entries(ratios)) expect(r, `${theme} ${id}`).toBeGreaterThanOrEqual(4.5);
      await page.locator('#installLaterBtn').click();
    }
  });
});

test.describe('install prompt', () => {
  test('with an install offer held, "立即安装" opens the browser\'s dialog', async ({ page }) => {
    const errors = await openApp(page);
    expect(await dispatchInstallOffer(page)).toBe(true);
    await startFromSettings(page);
    await page.locator('#tourSkip').click();
    await expect(prompt(page)).toHaveClass(/\bhas-native\b/);
    await expect(page.locator('#installNowBtn')).toBeVisible();
    await expect(page.locator('#installManual')).toBeHidden();
    await expect(page.locator('#installNowBtn')).toBeFocused();
    await expect(prompt(page).getByText('把「Orlune」装到手机桌面，随时打开、像原生 App 一样好用。')).toBeVisible();
    await page.locator('#installNowBtn').click();
    await expect(prompt(page)).toBeHidden();
    expect(await page.evaluate(() => (window as unknown as { prompted: number }).prompted)).toBe(1);

    // An offer opens the dialog once; the next prompt shows the manual way until a new offer comes.
    await startFromSettings(page);
    await page.locator('#tourSkip').click();
    await expect(prompt(page)).not.toHaveClass(/\bhas-native\b/);
    await expect(page.locator('#installManual')).toBeVisible();
    await page.locator('#installLaterBtn').click();
    expect(await dispatchInstallOffer(page)).toBe(true);
    await startFromSettings(page);
    await page.locator('#tourSkip').click();
    await expect(prompt(page)).toHaveClass(/\bhas-native\b/);
    expect(errors).toEqual([]);
  });

  test('without an offer only the manual hint and "以后再说"; the prompt comes after every tour', async ({ page }) => {
    const errors = await openApp(page);
    for (let round = 0; round < 2; round++) {
      await startFromSettings(page);
      await page.locator('#tourSkip').click();
      await expect(prompt(page)).toBeVisible();
      await expect(page.locator('#installNowBtn')).toBeHidden();
      await expect(page.locator('#installManual')).toHaveText(
        '手机浏览器（安卓 Chrome / 桌面 Chrome）可直接点「立即安装」；iPhone 请点右上角「分享」→「添加到主屏幕」。',
      );
      await expect(page.locator('#installLaterBtn')).toBeVisible();
      await page.locator('#installLaterBtn').click();
      await expect(prompt(page)).toBeHidden();
    }
    // The Back gesture skips the tour, and closes the prompt too.
    await startFromSettings(page);
    await page.goBack();
    await expect(card(page)).toBeHidden();
    await expect(prompt(page)).toBeVisible();
    await page.goBack();
    await expect(prompt(page)).toBeHidden();
    expect(errors).toEqual([]);
  });

  test('inside the desktop program the tour ends without a prompt and the offer is left alone', async ({ page }) => {
    await page.addInitScript(() => {
      (window as unknown as Record<string, unknown>).__ORLUNE_DESKTOP__ = Object.freeze({
        invoke: () => Promise.resolve(null),
        version: () => Promise.resolve('1.2.1'),
        notification: () => Promise.resolve(null),
      });
    });
    const errors = await openApp(page);
    expect(await dispatchInstallOffer(page)).toBe(false);
    await startFromSettings(page);
    await page.locator('#tourSkip').click();
    await expect(card(page)).toBeHidden();
    await startFromSettings(page);
    for (let i = 0; i < 8; i++) await page.locator('#tourNext').click();
    await expect(page.locator('#tourNext')).toHaveText('完成');
    await page.locator('#tourNext').click();
    await expect(card(page)).toBeHidden();
    await expect(page.locator('#tab-mine')).toHaveClass(/\bactive\b/);
    await expect(prompt(page)).toHaveCount(0);
    expect(errors).toEqual([]);
  });
});
