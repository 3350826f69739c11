import { expect, test, type Page } from '@playwright/test';
import { answerDialogs, openApp, enterTab } from './helpers';

/**
 * The settings, companion and plans tabs on a phone: every control that can be seen has a hit
 * area of at least 44 × 44 CSS pixels (a tick box counts with the label that holds it) and a
 * name a screen reader can say; the empty tabs say why they are empty and what to do.
 */
test.use({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });

/** Visible controls of a container that are too small or have no name, described for the message. */
async function faults(page: Page, scope: string): Promise<{ small: string[]; nameless: string[] }> {
  return page.evaluate((scope) => {
    const small: string[] = [];
    const nameless: string[] = [];
    const describe = (el: Element, r: DOMRect) =>
      `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}.${el.className} "${(el.textContent ?? '').trim().slice(0, 12)}" ${Math.round(r.width)}×${Math.round(r.height)}`;
    for (const root of document.querySelectorAll(scope)) {
      for (const el of root.querySelectorAll<HTMLElement>('button, input, select, textarea, a[href]')) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        const label = el.closest('label');
        const hit = label && (el as HTMLInputElement).type === 'checkbox' ? label.getBoundingClientRect() : r;
        if (hit.width < 44 || hit.height < 44) small.push(describe(el, hit));
        const name =
          el.getAttribute('aria-label') ||
          (el as HTMLInputElement).labels?.[0]?.textContent?.trim() ||
          (el.tagName === 'BUTTON' ? el.textContent?.trim() : '') ||
          el.getAttribute('title') ||
          el.getAttribute('placeholder');
        if (!name) nameless.push(describe(el, r));
      }
    }
    return { small, nameless };
  }, scope);
}

async function expectNoFaults(page: Page, scope: string): Promise<void> {
  const found = await faults(page, scope);
  expect(found.small, 'controls under 44 × 44 px').toEqual([]);
  expect(found.nameless, 'controls without a name').toEqual([]);
}

const EMPTY_LISTS = Object.fromEntries(
  ['schedule', 'tasks', 'alarms', 'shortterm', 'readingplans', 'plans'].map((k) => [`orlune_${k}_v1`, '[]']),
);

test('empty tabs say why they are empty and what to do next', async ({ page }) => {
  await openApp(page, { storage: { orlune_companion_v1_history_cleaned: '1', ...EMPTY_LISTS } });
  await page.locator('.nav-btn[data-tab="settings"]').click();
  await expect(page.locator('#setSchedule')).toContainText('点「＋ 添加作息项」');
  await expect(page.locator('#setReadingPlans')).toContainText('点「＋ 添加书」');
  await expectNoFaults(page, '#tab-settings');
  await page.locator('.nav-btn[data-tab="read"]').click();
  await expect(page.locator('#readingNow')).toHaveText('还没有在读书，去设置页添加阅读计划吧～ 📚');
  await expect(page.locator('#plansNow')).toHaveText('还没有进行中的计划，去设置页添加吧～ 🎯');
  await expect(page.locator('#readLogList')).toHaveText('还没有记录');
  await expectNoFaults(page, '#tab-read');
  await page.locator('.nav-btn[data-tab="timer"]').click();
  await expect(page.locator('#planList')).toContainText('还没有计划');
  await expectNoFaults(page, '#tab-timer');
});

test('with the sample data every control of the three tabs, the pickers and a running focus run is large enough and named', async ({
  page,
}) => {
  answerDialogs(page);
  await openApp(page, { storage: { orlune_companion_v1_history_cleaned: '1' } });
  await enterTab(page, 'settings');
  await page.locator('#restoreDefaults').click();
  await expect(page.locator('#setSchedule .sched-row')).not.toHaveCount(0);
  // Rows out of sight are laid out as they come near: check the whole tab from top to bottom.
  await page.locator('#dataMgmtCard').scrollIntoViewIfNeeded();
  await page.locator('#profileCard').scrollIntoViewIfNeeded();
  await expectNoFaults(page, '#tab-settings');

  for (const [control, panel] of [
    ['#setSchedule [data-icon="0"]', '#iconFloat'],
    ['#setSchedule [data-day="0"]', '#dayFloat'],
    ['#setSchedule input[data-idx="0"][data-field="time"]', '#timePickFloat'],
    ['#setAlarms input[data-field="time"]', '#alarmTimeFloat'],
    ['#setAlarms [data-repeat]', '#alarmRepeatFloat'],
  ] as const) {
    await page.locator(control).first().click();
    await expect(page.locator(panel)).toBeVisible();
    await expectNoFaults(page, panel);
    await page.keyboard.press('Escape');
    await expect(page.locator(panel)).toBeHidden();
  }

  await page.locator('.nav-btn[data-tab="read"]').click();
  await expect(page.locator('#readingNow li').first()).toBeVisible();
  await expectNoFaults(page, '#tab-read');

  await enterTab(page, 'timer');
  await page.locator('.role-btn[data-role="妈妈"]').click();
  await page.locator('#btnAddPlan').click();
  await expectNoFaults(page, '#tab-timer');
  await page.locator('#btnStartCompanion').click();
  await expect(page.locator('#flowActive')).toBeVisible();
  await expectNoFaults(page, '#tab-timer');
});
