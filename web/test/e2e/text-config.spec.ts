import { expect, test } from '@playwright/test';
import { openApp } from './helpers';

test.describe('text configuration from the service', () => {
  test('an override replaces only what it names, and its markup is cleaned', async ({ page }) => {
    let requestHeaders: Record<string, string> = {};
    await page.route('**/api/config?product=orlune', (route) => {
      requestHeaders = route.request().headers();
      return route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({
          ok: true,
          config: {
            texts: {
              brand: { name: '小橙养育' },
              footerHtml:
                '<a href="javascript:alert(1)" onclick="alert(2)">关于</a><script>window.__pwned = 1</script><b>感谢</b>',
              rateHint: '<em>完成率</em> 看看本周',
            },
            guideMdHtml: '<h3 class="guide-h">新指南</h3><img src=x onerror="window.__pwned = 2">',
          },
        }),
      });
    });
    const errors = await openApp(page);
    await expect(page.locator('#header-title')).toHaveText('小橙养育');
    // The metadata title is applied after the brand, so the page title stays the built-in one.
    await expect(page).toHaveTitle('Orlune - 家长的养育成长助手');
    await expect(page.locator('#footerText')).toHaveText('Orlune · 数据保存在本浏览器（设置与记录）');
    const footer = page.locator('#footerHtml');
    await expect(footer).toContainText('关于感谢');
    expect(await footer.innerHTML()).not.toMatch(/script|onclick|javascript:/);
    await expect(page.locator('#rateHint em')).toHaveText('完成率');
    expect(requestHeaders['x-product']).toBeUndefined();

    await page.locator('.nav-btn[data-tab="check"]').click();
    await page.locator('#guideBtn').click();
    await expect(page.locator('#guideModal')).toContainText('新指南');
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(errors).toEqual([]);
  });

  test('a failed or unusable answer leaves the built-in texts', async ({ page }) => {
    await page.route('**/api/config?product=orlune', (route) =>
      route.fulfill({
        contentType: 'application/json',
        body: '{"ok": false, "config": {"texts": {"brand": {"name": "X"}}}}',
      }),
    );
    await openApp(page);
    await expect(page.locator('#header-title')).toHaveText('Orlune');
    await expect(page.locator('#footerHtml')).toBeEmpty();
  });
});
