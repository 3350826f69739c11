import AxeBuilder from '@axe-core/playwright';
import { expect, type Page } from '@playwright/test';

/** Shows a tab and waits until its panel has been drawn (a lazily loaded panel is busy until then). */
export async function showTab(page: Page, key: string): Promise<void> {
  await page.evaluate((k) => window.switchTab(k), key);
  const panel = page.locator('#tab-' + key);
  await expect(panel).toHaveClass(/active/);
  await expect(panel).not.toHaveAttribute('aria-busy', 'true');
}

/**
 * The serious and critical findings of axe-core in `scope` (the whole page when not given), one
 * line each. On a phone-sized window the target-size rule is left out: it counts a control that
 * has scrolled under the fixed bottom navigation as too small; the 44 px probes below measure
 * touch targets there instead.
 */
export async function axeFindings(page: Page, scope?: string[]): Promise<string[]> {
  const phone = (page.viewportSize()?.width ?? 1280) < 768;
  let builder = new AxeBuilder({ page }).withTags([
    'wcag2a',
    'wcag2aa',
    'wcag21a',
    'wcag21aa',
    'wcag22aa',
    'best-practice',
  ]);
  if (phone) builder = builder.disableRules(['target-size']);
  for (const s of scope ?? []) builder = builder.include(s);
  const result = await builder.analyze();
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) =>
      v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} — ${(n.any[0] ?? n.all[0] ?? n.none[0])?.message ?? v.help}`),
    );
}

/**
 * The visible controls in `scope` that a fingertip cannot hit: each control's 44 × 44 px target
 * around its centre is probed at its edges and near its corners, and every probe must land on the control
 * itself (or something inside it; a tick box counts with its label). A probe that lands on a
 * neighbour also fails, so controls that crowd each other are found too.
 */
export async function smallTargets(page: Page, scope: string): Promise<string[]> {
  return page.evaluate((scope) => {
    const out: string[] = [];
    const controls = document.querySelectorAll<HTMLElement>(
      `${scope} :is(button, a[href], input:not([type="hidden"]), select, textarea, [role="button"], [tabindex="0"])`,
    );
    for (const el of controls) {
      if (el.closest('[hidden]') || el.getClientRects().length === 0) continue;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden' || style.display === 'none') continue;
      el.scrollIntoView({ block: 'center', inline: 'center' });
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const label = el.closest('label');
      const owns = (hit: Element | null): boolean =>
        !!hit && (el === hit || el.contains(hit) || (!!label && (label === hit || label.contains(hit))));
      const cx = r.left + r.width / 2;
      const cy = r.top + r.height / 2;
      const misses: string[] = [];
      // The edges of the square and, for rounded shapes, its corners drawn in by a quarter.
      for (const [dx, dy] of [
        [-15, -15],
        [0, -21],
        [15, -15],
        [-21, 0],
        [21, 0],
        [-15, 15],
        [0, 21],
        [15, 15],
      ] as const) {
        const x = Math.min(Math.max(cx + dx, 0), innerWidth - 1);
        const y = Math.min(Math.max(cy + dy, 0), innerHeight - 1);
        const hit = document.elementFromPoint(x, y);
        if (!owns(hit))
          misses.push(
            `${dx},${dy}→${hit ? hit.tagName.toLowerCase() + (hit.id ? '#' + hit.id : '.' + String(hit.className).split(' ')[0]) : '-'}`,
          );
      }
      if (misses.length) {
        const name = (el.getAttribute('aria-label') ?? el.textContent ?? '').trim().slice(0, 10);
        out.push(
          `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}.${String(el.className).split(' ')[0]} "${name}" ${Math.round(r.width)}×${Math.round(r.height)}: ${misses.join(' ')}`,
        );
      }
    }
    return out;
  }, scope);
}
