import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from '@playwright/test';
import { FIXED_NOW } from './helpers';
import { needsService, repoRoot, serviceBuilt, startService, type RunningService } from './service';

// The built app served by the real service with the real catalogue, as `make run` starts it.
const catalogue = join(repoRoot, 'service', 'catalogue');

interface Dish {
  id: string;
  name: string;
  meal: string;
  type?: string;
  isSide?: boolean;
}

test.describe('diet tab against the real service', () => {
  test.skip(!serviceBuilt, needsService);

  let service: RunningService | null = null;
  let base = '';

  test.beforeAll(async () => {
    service = await startService();
    base = service.base;
  });

  test.afterAll(async () => {
    await service?.stop();
  });

  test('the real catalogue fills the lists, caches encrypted, and a generated week follows its soups', async ({
    page,
  }) => {
    const answer = JSON.parse(readFileSync(join(catalogue, 'recipes.json'), 'utf8')) as Dish[] | { list: Dish[] };
    const dishes = Array.isArray(answer) ? answer : answer.list;
    const firstBreakfast = dishes.find((d) => d.meal === 'breakfast' && d.isSide !== true)!;
    const soups = new Set(dishes.filter((d) => d.type === 'soup').map((d) => d.id));

    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.clock.install({ time: FIXED_NOW });
    await page.addInitScript(() => localStorage.setItem('orlune_guide_seen_v1', 'true'));
    await page.goto(base);
    await page.locator('.nav-btn[data-tab="check"]').click();
    await expect(page.locator('#recBreakfast .dish-name').first()).toHaveText(firstBreakfast.name);

    await page.locator('#autoBtn').click();
    const week = await page.evaluate(() => JSON.parse(localStorage.getItem('orlune_recipe_v1')!).weeks['0']);
    for (let d = 0; d < 7; d++) {
      expect(week[d].breakfast).toHaveLength(2);
      expect(soups.has(week[d].dinner[0])).toBe(true);
    }
    await expect(page.locator('#weekBody .week-dish').first()).toBeVisible();

    for (const key of ['orlune_recipes_v3', 'orlune_nutrients_v3', 'orlune_ingredients_v3']) {
      await expect.poll(() => page.evaluate((k) => localStorage.getItem(k)?.[0], key)).toBe('C');
    }
    expect(errors).toEqual([]);
  });
});
