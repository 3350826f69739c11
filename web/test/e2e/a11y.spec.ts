import { expect, test, type Page } from '@playwright/test';
import { serveDetailsCatalogue } from '../fixtures/dietDetails';
import { axeFindings, showTab, smallTargets } from './a11y';
import { openApp } from './helpers';

/**
 * What every view does, checked in a real browser: axe-core finds nothing serious or critical on
 * any tab (phone and desktop width) nor in the shell in any theme; on a touch screen every
 * control of the shell, Today, diet and time machine tabs can be hit with a fingertip; tabs open
 * at the top; large-text mode lets the header scroll away on a phone; the Today tab's narrow
 * columns at 1024 × 720 break no word.
 */

const TABS = ['today', 'check', 'timer', 'read', 'settings', 'growth', 'mine'] as const;
const SIZES = [
  { width: 390, height: 844 },
  { width: 1280, height: 800 },
] as const;

async function openWithCatalogue(page: Page, storage: Record<string, string> = {}): Promise<void> {
  await serveDetailsCatalogue(page);
  await openApp(page, { storage });
}

for (const size of SIZES) {
  test.describe(`axe-core at ${size.width} × ${size.height}`, () => {
    test.use({ viewport: size });
    for (const tab of TABS) {
      test(`tab ${tab}`, async ({ page }) => {
        test.setTimeout(120_000);
        await openWithCatalogue(page);
        await showTab(page, tab);
        if (tab === 'check') await expect(page.locator('#recBreakfast [data-dish]').first()).toBeVisible();
        expect(await axeFindings(page)).toEqual([]);
      });
    }

    test('the first-run guide', async ({ page }) => {
      test.setTimeout(120_000);
      await openApp(page, { guideSeen: false });
      await expect(page.locator('#guideOverlay')).toBeVisible();
      expect(await axeFindings(page, ['#guideOverlay'])).toEqual([]);
    });

    test('the feature tour', async ({ page }) => {
      test.setTimeout(120_000);
      await openApp(page);
      await showTab(page, 'settings');
      await page.locator('#tourBtn').click();
      await expect(page.locator('#tourOverlay')).toBeVisible();
      expect(await axeFindings(page, ['#tourOverlay'])).toEqual([]);
    });

    test('the feedback dialog of the mine tab', async ({ page }) => {
      test.setTimeout(120_000);
      await openApp(page);
      await showTab(page, 'mine');
      await page.locator('#mineFeedbackEntry').click();
      await expect(page.locator('.ym-box')).toBeVisible();
      expect(await axeFindings(page, ['.ym-box'])).toEqual([]);
    });

    test('the shell in every theme and in large-text mode', async ({ page }) => {
      test.setTimeout(180_000);
      await openApp(page);
      for (const theme of ['warm', 'cool', 'hi']) {
        await page.locator(`#themeBtns [data-theme="${theme}"]`).click();
        await expect(page.locator(`#themeBtns [data-theme="${theme}"]`)).toHaveClass(/active/);
        expect(await axeFindings(page, ['.app-header', '.app-nav', '#tab-today']), theme).toEqual([]);
      }
      await page.locator('#fontBtn').click();
      await expect(page.locator('html')).toHaveClass(/big-font/);
      expect(await axeFindings(page, ['.app-header', '.app-nav']), 'large text').toEqual([]);
    });
  });
}

test.describe('on a touch screen', () => {
  test.use({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });

  test('every control of the shell, Today, diet and time machine takes a 44 × 44 px touch', async ({ page }) => {
    test.setTimeout(120_000);
    page.on('dialog', (d) => void d.accept());
    await openWithCatalogue(page);
    expect(await smallTargets(page, '.app-header')).toEqual([]);
    expect(await smallTargets(page, '.app-nav')).toEqual([]);
    expect(await smallTargets(page, '#tab-today')).toEqual([]);
    await showTab(page, 'check');
    // A filled week: the table's swap and remove buttons and today's rating stars are drawn.
    await page.locator('#autoBtn').click();
    await expect(page.locator('#weekBody .del-btn').first()).toBeVisible();
    expect(await smallTargets(page, '#tab-check')).toEqual([]);
    await page.locator('#recBreakfast [data-dish]').first().click();
    expect(await smallTargets(page, '#dishModal')).toEqual([]);
    await page.keyboard.press('Escape');
    await showTab(page, 'growth');
    expect(await smallTargets(page, '#tab-growth')).toEqual([]);
  });

  test('the theme dots and the large-text button have names; focus shows', async ({ page }) => {
    await openApp(page);
    expect(
      await page.locator('#themeBtns [data-theme]').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label'))),
    ).toEqual(['温暖', '凉爽', '高亮']);
    await expect(page.locator('#fontBtn')).toHaveAccessibleName('大字模式');
    await page.locator('#fontBtn').focus();
    await page.keyboard.press('Shift+Tab');
    await expect(page.locator('#themeBtns [data-theme="hi"]')).toBeFocused();
    await expect(page.locator('#themeBtns [data-theme="hi"]')).toHaveCSS('outline-style', 'solid');
  });
});

test('each tab opens at its top, whatever the offset of the tab before', async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 844 });
  await openWithCatalogue(page);
  await showTab(page, 'check');
  await page.evaluate(() => window.scrollTo(0, 1500));
  await expect.poll(() => page.evaluate(() => scrollY)).toBeGreaterThan(1000);
  await page.locator('.nav-btn[data-tab="today"]').click();
  await expect(page.locator('#tab-today')).toHaveClass(/active/);
  expect(await page.evaluate(() => scrollY)).toBe(0);
  await page.evaluate(() => window.scrollTo(0, 800));
  await page.locator('.nav-btn[data-tab="settings"]').click();
  await expect(page.locator('#tab-settings')).not.toHaveAttribute('aria-busy', 'true');
  expect(await page.evaluate(() => scrollY)).toBe(0);
});

test('in large-text mode a phone header scrolls away; in normal mode it stays', async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 844 });
  await openApp(page);
  const headerBottom = () => page.locator('#appHeader').evaluate((h) => h.getBoundingClientRect().bottom);
  await page.evaluate(() => window.scrollTo(0, 600));
  expect(await headerBottom()).toBeGreaterThan(0);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.locator('#fontBtn').click();
  await expect(page.locator('html')).toHaveClass(/big-font/);
  await page.evaluate(() => window.scrollTo(0, 600));
  await expect.poll(headerBottom).toBeLessThanOrEqual(0);
});

test('the Today tab at 1024 × 720 breaks no time, title or button inside a word, in either text size', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1024, height: 720 });
  await openApp(page);
  /** Texts drawn on more than one line. */
  const broken = () =>
    page.evaluate(() =>
      Array.from(
        document.querySelectorAll<HTMLElement>(
          '#tab-today :is(.schedule-time, .card-title, #resetTodayBtn, .check-counter, .alarm-time, .goal-date)',
        ),
      )
        .filter((el) => {
          const text = Array.from(el.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim());
          return text.some((n) => {
            const range = document.createRange();
            range.selectNodeContents(n);
            const tops = new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top)));
            return tops.size > 1;
          });
        })
        .map((el) => el.textContent!.trim()),
    );
  await expect(page.locator('#todaySchedule .schedule-row').first()).toBeVisible();
  expect(await broken()).toEqual([]);
  await page.locator('#fontBtn').click();
  await expect(page.locator('html')).toHaveClass(/big-font/);
  expect(await broken()).toEqual([]);
});
