import { expect, type Page } from '@playwright/test';

/** A fixed moment for the page clock: Monday 2026-12-14 09:30 in Asia/Shanghai. */
export const FIXED_NOW = new Date('2026-12-14T09:30:00+08:00');

export interface OpenOptions {
  /** Raw texts to put into local storage before the page's scripts run (first load only). */
  storage?: Record<string, string>;
  now?: Date;
  /** Mark the first-run guide as completed (default true), so it does not cover the page. */
  guideSeen?: boolean;
  /** The address to open (default "/", the test server's app). */
  url?: string;
}

/**
 * Opens the built app with a fixed clock and seeded storage. Storage is seeded once per test,
 * so a reload shows what the app itself saved.
 */
export async function openApp(page: Page, opts: OpenOptions = {}): Promise<string[]> {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && m.text().startsWith('GLOBAL_ERR_STACK')) errors.push(m.text());
  });
  await page.clock.install({ time: opts.now ?? FIXED_NOW });
  const storage = { ...(opts.guideSeen === false ? {} : { orlune_guide_seen_v1: 'true' }), ...opts.storage };
  await page.addInitScript((seed) => {
    try {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
    } catch {
      /* a test that takes storage away seeds nothing */
    }
  }, storage);
  await page.goto(opts.url ?? '/');
  return errors;
}

export async function storedJson(page: Page, key: string): Promise<unknown> {
  return page.evaluate((k) => {
    const t = localStorage.getItem(k);
    return t === null ? undefined : JSON.parse(t);
  }, key);
}

/**
 * Answers every dialog of the page and records it as "type:text": alerts are closed,
 * confirmations accepted while `accept()` says so and refused otherwise.
 */
export function answerDialogs(page: Page, accept: () => boolean = () => true): string[] {
  const seen: string[] = [];
  page.on('dialog', async (d) => {
    seen.push(`${d.type()}:${d.message()}`);
    if (d.type() === 'alert' || accept()) await d.accept();
    else await d.dismiss();
  });
  return seen;
}

/**
 * Switches to a tab with its navigation button and waits until the tab is drawn: a tab whose
 * code loads on first entry keeps `aria-busy` on its panel until then, and its buttons do
 * nothing before.
 */
export async function enterTab(page: Page, key: string): Promise<void> {
  await page.locator(`.nav-btn[data-tab="${key}"]`).click();
  const panel = page.locator(`#tab-${key}`);
  await expect(panel).toHaveClass(/active/);
  await expect(panel).not.toHaveAttribute('aria-busy', 'true');
}
