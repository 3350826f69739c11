import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { openApp } from './helpers';

// The mine tab's "一键分享": the invite card drawn in the browser and handed to each host's
// share facility. Hosts are stand-ins put in place before the page's scripts, shaped as the
// hosts put their globals.

type Host = 'desktop-ok' | 'desktop-refuses' | 'mobile-without-plugin' | 'shell' | 'share-cancel' | 'none';

async function installHost(page: Page, host: Host): Promise<void> {
  await page.addInitScript((kind: string) => {
    const w = window as unknown as Record<string, unknown> & { calls: unknown[] };
    w.calls = [];
    if (kind.startsWith('desktop')) {
      w.__ORLUNE_DESKTOP__ = Object.freeze({
        invoke: (cmd: string, args: unknown) => {
          w.calls.push({ cmd, args });
          return kind === 'desktop-ok'
            ? Promise.resolve('/home/p/Pictures/Orlune/Orlune分享卡.png')
            : Promise.reject('No space left on device (os error 28)');
        },
        version: () => Promise.resolve('1.2.1'),
        notification: () => Promise.resolve(null),
      });
    } else if (kind === 'mobile-without-plugin') {
      w.Capacitor = { isNativePlatform: () => true, getPlatform: () => 'android', Plugins: {} };
    } else if (kind === 'shell') {
      w.__APP_VERSION__ = '3.0.0';
      w.__ORLUNE_SHELL__ = {
        shareCardToClipboard: (b64: string) => {
          w.calls.push({ cmd: 'shareCardToClipboard', args: b64.length });
          return Promise.resolve();
        },
      };
    } else if (kind === 'share-cancel') {
      Object.defineProperty(navigator, 'canShare', { value: () => true, configurable: true });
      Object.defineProperty(navigator, 'share', {
        value: () => Promise.reject(new DOMException('Share canceled', 'AbortError')),
        configurable: true,
      });
    } else {
      Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
    }
  }, host);
}

async function openMine(page: Page, host: Host, mine?: object): Promise<string[]> {
  await installHost(page, host);
  const errors = await openApp(page, mine ? { storage: { orlune_mine_v1: JSON.stringify(mine) } } : {});
  await page.locator('#header-logo').click();
  await expect(page.locator('#mineShare')).toBeVisible();
  return errors;
}

/** Reads pixels (device pixels) and the size of a PNG in the page. */
async function pixels(page: Page, base64: string, points: Array<[number, number]>) {
  return page.evaluate(
    async ({ data, points }) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return {
        size: [bitmap.width, bitmap.height],
        at: points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data)),
      };
    },
    { data: base64, points },
  );
}

const near = (got: number[], want: number[], label: string, tolerance = 6) =>
  expect(
    want.every((c, i) => Math.abs(got[i]! - c) <= tolerance),
    `${got} ≈ ${want} (${label})`,
  ).toBe(true);

const sharedBase64 = async (page: Page): Promise<string> => {
  const calls = (await page.evaluate(() => (window as unknown as { calls: unknown[] }).calls)) as Array<{
    cmd: string;
    args: { base64: string; text: string };
  }>;
  expect(calls).toHaveLength(1);
  expect(calls[0]!.cmd).toBe('share_image');
  return calls[0]!.args.base64;
};

test.describe('invite card', () => {
  test('without a logo: gradient under the veil, white avatar circle, code box "—"; desktop share_image', async ({
    page,
  }) => {
    const errors = await openMine(page, 'desktop-ok', { anonId: 'ABCD2345', firstUseDate: 1, profile: null });
    await page.locator('#mineShare').click();
    await expect(page.locator('.toast')).toHaveText('分享成功');
    const calls = (await page.evaluate(() => (window as unknown as { calls: unknown[] }).calls)) as Array<{
      args: { text: string };
    }>;
    expect(calls[0]!.args.text).toBe('我在用Orlune规划孩子的一天，邀请码 ABCD2345，一起养习惯~');
    const { size, at } = await pixels(page, await sharedBase64(page), [
      [1, 1], // outside the rounded corner
      [40, 200], // background under the veil
      [360, 34], // inside the avatar circle, above the paw
      [360, 30], // the circle's ring
      [360, 300], // below the code box, background
    ]);
    expect(size).toEqual([720, 400]);
    expect(at[0]![3]).toBe(0);
    // Gradient at (20, 100) of 360 × 200 is t ≈ 0.16: about (236, 240, 240), then half white.
    near(at[1]!, [246, 248, 248, 255], 'veiled background');
    near(at[2]!, [255, 255, 255, 255], 'white avatar');
    near(at[3]!, [0xc9, 0xd2, 0xd0, 255], 'avatar ring', 20);
    near(at[4]!, [248, 250, 249, 255], 'lower background');
    expect(errors).toEqual([]);
  });

  test('with a logo: it covers the card under the veil and fills the avatar; the code is shown', async ({ page }) => {
    await installHost(page, 'desktop-ok');
    await openApp(page);
    // A 44 × 44 pure red JPEG, made as the logo tool makes it.
    const logo = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 44;
      c.height = 44;
      const ctx = c.getContext('2d')!;
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(0, 0, 44, 44);
      return c.toDataURL('image/jpeg', 0.95);
    });
    await page.evaluate((logo) => {
      localStorage.setItem(
        'orlune_mine_v1',
        JSON.stringify({
          anonId: 'ABCD2345',
          firstUseDate: 1,
          inviteCode: 'K9X2M7',
          profile: { title: '苗苗家', logo },
        }),
      );
    }, logo);
    await page.reload();
    await page.locator('#header-logo').click();
    await page.locator('#mineShare').click();
    await expect(page.locator('.toast')).toHaveText('分享成功');
    const { size, at } = await pixels(page, await sharedBase64(page), [
      [40, 200], // logo under the half-white veil
      [360, 60], // avatar: the logo unveiled
      [700, 380], // near the lower right corner, still inside
    ]);
    expect(size).toEqual([720, 400]);
    near(at[0]!, [255, 128, 128, 255], 'veiled logo', 10);
    near(at[1]!, [255, 0, 0, 255], 'avatar logo', 10);
    near(at[2]!, [255, 128, 128, 255], 'veiled logo corner', 10);
  });
});

test.describe('share cases and their toasts', () => {
  test('desktop host refusing: the error text is shown', async ({ page }) => {
    await openMine(page, 'desktop-refuses');
    await page.locator('#mineShare').click();
    await expect(page.locator('.toast')).toHaveText('分享失败：No space left on device (os error 28)');
  });

  test('mobile host without NativeBridge', async ({ page }) => {
    await openMine(page, 'mobile-without-plugin');
    await page.locator('#mineShare').click();
    await expect(page.locator('.toast')).toHaveText('分享失败：NativeBridge 未就绪');
  });

  test('other desktop shell: the picture goes to its clipboard call', async ({ page }) => {
    await openMine(page, 'shell');
    await page.locator('#mineShare').click();
    await expect(page.locator('.toast')).toHaveText('分享成功');
    const calls = (await page.evaluate(() => (window as unknown as { calls: unknown[] }).calls)) as Array<{
      cmd: string;
      args: number;
    }>;
    expect(calls[0]!.cmd).toBe('shareCardToClipboard');
    expect(calls[0]!.args).toBeGreaterThan(1000);
  });

  test('the browser share sheet cancelled', async ({ page }) => {
    await openMine(page, 'share-cancel');
    await page.locator('#mineShare').click();
    await expect(page.locator('.toast')).toHaveText('已取消分享');
  });

  test('no share facility: the picture is downloaded', async ({ page }) => {
    await openMine(page, 'none');
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#mineShare').click()]);
    expect(download.suggestedFilename()).toBe('Orlune分享卡.png');
    await expect(page.locator('.toast')).toHaveText('分享成功');
    const png = readFileSync((await download.path())!);
    const { size } = await pixels(page, png.toString('base64'), [[0, 0]]);
    expect(size).toEqual([720, 400]);
  });
});
