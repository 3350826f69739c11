import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { openApp, storedJson } from './helpers';

// The mine tab's own title and logo: the crop tool, the stored 44 × 44 JPEG, the header and
// the document title, across a reload.

async function openMine(page: Page, storage: Record<string, string> = {}): Promise<string[]> {
  const errors = await openApp(page, { storage });
  await page.locator('#header-logo').click();
  await expect(page.locator('#mineBody')).toHaveAttribute('aria-busy', 'false');
  return errors;
}

/** A PNG made in the page: a left half red and a right half blue, of the given size. */
async function twoColourPng(page: Page, width: number, height: number): Promise<Buffer> {
  const b64 = await page.evaluate(
    ([w, h]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d')!;
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(0, 0, w / 2, h);
      ctx.fillStyle = '#0000ff';
      ctx.fillRect(w / 2, 0, w / 2, h);
      return c.toDataURL('image/png').split(',')[1]!;
    },
    [width, height] as const,
  );
  return Buffer.from(b64, 'base64');
}

async function toasts(page: Page, text: string): Promise<void> {
  await expect(page.locator('.toast', { hasText: text }).first()).toBeVisible();
}

/** The size of a data URL picture and the colour at a point, read in the page. */
async function pictureAt(page: Page, src: string, x: number, y: number) {
  return page.evaluate(
    async ([s, px, py]) => {
      const img = new Image();
      img.src = s;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext('2d')!;
      ctx.drawImage(img, 0, 0);
      const [r, g, b] = ctx.getImageData(px, py, 1, 1).data;
      return { w: img.naturalWidth, h: img.naturalHeight, r, g, b };
    },
    [src, x, y] as const,
  );
}

test.describe('mine tab: personal logo and title', () => {
  test('a cropped logo becomes a 44 × 44 JPEG in the header, the card and storage, and stays after a reload', async ({
    page,
  }) => {
    const errors = await openMine(page);
    await expect(page.locator('#inviteCard')).toContainText('🐾');
    await expect(page.locator('#inviteCard')).toContainText('邀请码 —');

    await page.locator('#mineLogoFile').setInputFiles({
      name: 'logo.png',
      mimeType: 'image/png',
      buffer: await twoColourPng(page, 600, 300),
    });
    const mask = page.locator('#logoCropMask');
    await expect(mask).toBeVisible();
    await expect(mask.getByRole('dialog')).toHaveAccessibleName('裁剪 Logo（正方形）');
    await expect(page.locator('#logoCropCanvas')).toBeFocused();

    // Drag the picture fully right: the left (red) half is then under the square.
    const box = (await page.locator('#logoCropCanvas').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 400, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    // The wheel away from the user zooms in; the square stays inside the red half.
    await page.mouse.wheel(0, -100);
    await page.locator('#logoCropOk').click();
    await toasts(page, 'Logo 已更新（正方形 44x44）');
    await expect(mask).toHaveCount(0);

    const mine = (await storedJson(page, 'orlune_mine_v1')) as { profile: { logo: string } };
    expect(mine.profile.logo).toMatch(/^data:image\/jpeg;base64,/);
    const px = await pictureAt(page, mine.profile.logo, 22, 22);
    expect(px.w).toBe(44);
    expect(px.h).toBe(44);
    expect(px.r).toBeGreaterThan(200);
    expect(px.b).toBeLessThan(60);
    await expect(page.locator('#header-logo')).toHaveAttribute('src', mine.profile.logo);
    await expect(page.locator('#inviteCard img')).toHaveAttribute('src', mine.profile.logo);

    await page.reload();
    await expect(page.locator('#header-logo')).toHaveAttribute('src', mine.profile.logo);

    await page.locator('#header-logo').click();
    await page.locator('#mineLogoClear').click();
    await toasts(page, '已清除自定义 Logo');
    await expect(page.locator('#header-logo')).toHaveAttribute('src', './assets/icons/logo.png');
    await expect(page.locator('#inviteCard')).toContainText('🐾');
    expect(((await storedJson(page, 'orlune_mine_v1')) as { profile: { logo: unknown } }).profile.logo).toBeNull();
    expect(errors).toEqual([]);
  });

  test('cancelling, a picture over 10 MB and a file that is no picture change nothing', async ({ page }, testInfo) => {
    await openMine(page);
    await page.locator('#mineLogoFile').setInputFiles({
      name: 'a.png',
      mimeType: 'image/png',
      buffer: await twoColourPng(page, 80, 80),
    });
    await expect(page.locator('#logoCropMask')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page.locator('#logoCropMask')).toHaveCount(0);
    await expect(page.locator('#mineLogoPick')).toBeFocused();

    // Given by path: the browser reads the file itself, nothing large crosses to it.
    const big = testInfo.outputPath('big.png');
    mkdirSync(dirname(big), { recursive: true });
    writeFileSync(big, Buffer.alloc(10 * 1024 * 1024 + 1));
    await page.locator('#mineLogoFile').setInputFiles(big);
    await toasts(page, '图片过大（限 10MB 内）');
    await page
      .locator('#mineLogoFile')
      .setInputFiles({ name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('hello') });
    await toasts(page, '图片解析失败');
    await expect(page.locator('#logoCropMask')).toHaveCount(0);
    const mine = (await storedJson(page, 'orlune_mine_v1')) as { profile: unknown };
    expect(mine.profile ?? null).toEqual(null);
  });

  test('the title follows typing on the card, "应用" puts it in the header and the document title; spaces restore the brand', async ({
    page,
  }) => {
    await openMine(page);
    const input = page.locator('#mineTitle');
    await input.pressSequentially('小满的成长日记');
    await expect(page.locator('#mineCardTitle')).toHaveText('小满的成长日记');
    await expect(page.locator('#header-title')).toHaveText('Orlune');
    await page.locator('#mineApplyProfile').click();
    await toasts(page, '已应用');
    await expect(page.locator('#header-title')).toHaveText('小满的成长日记');
    await expect(page).toHaveTitle('小满的成长日记');

    // The personal title wins over the text set, which is applied again at start-up.
    await page.reload();
    await expect(page.locator('#header-title')).toHaveText('小满的成长日记');
    await expect(page).toHaveTitle('小满的成长日记');

    await page.locator('#header-logo').click();
    await expect(page.locator('#mineTitle')).toHaveValue('小满的成长日记');
    await input.fill('   ');
    await expect(page.locator('#mineCardTitle')).toHaveText('Orlune');
    await page.locator('#mineApplyProfile').click();
    await expect(page.locator('#header-title')).toHaveText('Orlune');
    await expect(page).toHaveTitle('Orlune - 家长的养育成长助手');
    expect(((await storedJson(page, 'orlune_mine_v1')) as { profile: { title: unknown } }).profile.title).toBeNull();
  });
});
