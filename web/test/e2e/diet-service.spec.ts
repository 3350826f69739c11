import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from '@playwright/test';
import { FIXED_NOW } from './helpers';

// The built app served by the real service with the real catalogue, as `make run` starts it.
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const binary = join(root, 'build', 'service', 'orlune-service');
const catalogue = join(root, 'service', 'catalogue');

interface Dish {
  id: string;
  name: string;
  meal: string;
  type?: string;
  isSide?: boolean;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}

/** Starts the service and resolves once it reports that it listens. */
function startService(port: number, dataDir: string): Promise<ChildProcess> {
  const child = spawn(
    binary,
    [
      '--bind',
      '127.0.0.1',
      '--port',
      String(port),
      '--web-root',
      'web/dist',
      '--catalogue',
      'service/catalogue',
      '--database',
      'sqlite:' + join(dataDir, 'orlune.db'),
    ],
    { cwd: root, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  return new Promise((resolve, reject) => {
    let output = '';
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      if (output.includes('listening on')) resolve(child);
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', onData);
    child.once('exit', (code) => reject(new Error(`the service stopped (${code}) before it listened:\n${output}`)));
    child.once('error', reject);
  });
}

test.describe('diet tab against the real service', () => {
  test.skip(!existsSync(binary), `needs the built service at ${binary} (make build); skipped until it exists`);

  let service: ChildProcess | null = null;
  let base = '';
  let dataDir = '';

  test.beforeAll(async () => {
    dataDir = mkdtempSync(join(tmpdir(), 'orlune-diet-'));
    const port = await freePort();
    service = await startService(port, dataDir);
    base = `http://127.0.0.1:${port}/`;
  });

  test.afterAll(() => {
    service?.kill('SIGTERM');
    rmSync(dataDir, { recursive: true, force: true });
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
