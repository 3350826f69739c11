import { expect, test, type Page } from '@playwright/test';
import { serveDetailsCatalogue } from '../fixtures/dietDetails';
import { openApp } from './helpers';

/**
 * Every dialog and picker: the focus stays inside, Escape closes it, the Back gesture closes it
 * instead of leaving the app, and the focus goes back to the control that opened it.
 */

async function openDietTab(page: Page): Promise<void> {
  await serveDetailsCatalogue(page);
  await openApp(page);
  await page.locator('.nav-btn[data-tab="check"]').click();
  await expect(page.locator('#tab-check')).not.toHaveAttribute('aria-busy', 'true');
  await expect(page.locator('#recBreakfast [data-dish]').first()).toBeVisible();
}

/** The focused element's id, or its class when it has none. */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el ? el.id || el.className : null;
  });

test('dish detail: Back closes it and the app stays; Escape closes it; focus returns to the dish', async ({ page }) => {
  await openDietTab(page);
  const dish = page.locator('#recBreakfast [data-dish]').first();
  const modal = page.locator('#dishModal');
  const entries = await page.evaluate(() => history.length);

  await dish.click();
  await expect(modal).toBeVisible();
  await expect(page.locator('#dishClose')).toBeFocused();
  expect(await page.evaluate(() => history.length)).toBe(entries + 1);
  await page.goBack();
  await expect(modal).toBeHidden();
  await expect(dish).toBeFocused();
  // Still the app, on the same tab; another Back with nothing open would leave it.
  await expect(page.locator('#tab-check')).toHaveClass(/active/);
  expect(page.url()).toMatch(/\/$/);

  // Escape and the close button take their own history entry back: Back afterwards finds no modal entry.
  await dish.press('Enter');
  await expect(modal).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(modal).toBeHidden();
  await expect(dish).toBeFocused();
  await expect
    .poll(() => page.evaluate(() => (history.state as { orluneModal?: number } | null)?.orluneModal ?? 0))
    .toBe(0);

  await dish.click();
  await page.locator('#dishClose').click();
  await expect(modal).toBeHidden();
  await expect(dish).toBeFocused();
  await expect
    .poll(() => page.evaluate(() => (history.state as { orluneModal?: number } | null)?.orluneModal ?? 0))
    .toBe(0);
});

test('dish detail keeps Tab and Shift+Tab inside; its ingredient view takes no second history entry', async ({
  page,
}) => {
  await openDietTab(page);
  await page.locator('#mealSel').selectOption('dinner');
  await page.locator('#recDinner [data-dish="r-main"]').click();
  const box = page.locator('#dishModal [role="dialog"]');
  await expect(page.locator('#dishClose')).toBeFocused();
  // Shift+Tab from the first control goes to the last one inside, Tab from there back to the first.
  await page.keyboard.press('Shift+Tab');
  expect(await box.evaluate((b) => b.contains(document.activeElement))).toBe(true);
  await expect(page.locator('#dishClose')).not.toBeFocused();
  await page.keyboard.press('Tab');
  await expect(page.locator('#dishClose')).toBeFocused();
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    expect(await box.evaluate((b) => b.contains(document.activeElement)), `after ${i + 1} Tabs`).toBe(true);
  }

  // An ingredient view in the same dialog keeps one entry; Back closes the dialog.
  await page.locator('#dishBody .ing-tag').first().click();
  await expect(page.locator('#dishBody .ing-row').first()).toBeVisible();
  await page.goBack();
  await expect(page.locator('#dishModal')).toBeHidden();
  await expect(page.locator('#tab-check')).toHaveClass(/active/);
});

test('time machine day popup and a settings picker close on Back, on Escape, and give the focus back', async ({
  page,
}) => {
  await openApp(page);
  await page.locator('#dateBadge').click();
  await expect(page.locator('#tab-growth')).not.toHaveAttribute('aria-busy', 'true');
  await page.locator('.tm-view-btn[data-view="calendar"]').click();
  const day = page.locator('#calGrid [data-day="2026-12-14"]');
  await day.click();
  await expect(page.locator('#calMask')).toHaveClass(/show/);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await expect(page.locator('#calPopClose')).toBeFocused();
  await page.goBack();
  await expect(page.locator('#calMask')).not.toHaveClass(/show/);
  await expect(day).toBeFocused();
  await expect(page.locator('#tab-growth')).toHaveClass(/active/);

  await page.locator('.nav-btn[data-tab="settings"]').click();
  await expect(page.locator('#tab-settings')).not.toHaveAttribute('aria-busy', 'true');
  const control = page.locator('#setSchedule [data-icon="0"]');
  await control.click();
  const panel = page.locator('#iconFloat');
  await expect(panel).toBeVisible();
  expect(await focused(page)).toContain('pick-choice');
  await page.goBack();
  await expect(panel).toBeHidden();
  await expect(control).toBeFocused();
  await expect(page.locator('#tab-settings')).toHaveClass(/active/);

  await control.click();
  await expect(panel).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(panel).toBeHidden();
  await expect(control).toBeFocused();
  // Opening one picker right after closing another still gives Back something to close.
  await page.locator('#setSchedule [data-day="0"]').click();
  await expect(page.locator('#dayFloat')).toBeVisible();
  await control.click();
  await expect(panel).toBeVisible();
  await page.goBack();
  await expect(panel).toBeHidden();
  await expect(page.locator('#tab-settings')).toHaveClass(/active/);
});
