import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const pub = join(__dirname, '../../public');

/** Width and height from a PNG's header. */
function pngSize(path: string): [number, number] {
  const b = readFileSync(path);
  expect(b.subarray(1, 4).toString()).toBe('PNG');
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

describe('web deployment files', () => {
  const manifest = JSON.parse(readFileSync(join(pub, 'manifest.json'), 'utf8'));

  it('manifest names the app, its colours, language and categories', () => {
    expect(manifest).toMatchObject({
      name: 'Orlune',
      short_name: 'Orlune',
      display: 'standalone',
      orientation: 'portrait',
      background_color: '#fff7ed',
      theme_color: '#f59e0b',
      lang: 'zh-CN',
      categories: ['productivity', 'education'],
      start_url: './',
      description:
        'Orlune是专为家长打造的养育成长助手，以计划、作息、打卡为基础功能，智能食谱为核心，辅以学伴专注与成长时光机，陪伴孩子养成好习惯。本地优先，数据只属于你。',
    });
    const big = (manifest.icons as Array<{ sizes: string; purpose?: string }>).filter((i) => i.sizes === '512x512');
    expect(big.map((i) => i.purpose)).toEqual(['any maskable']);
  });

  it('the page declares itself a home-screen app on both mobile systems', () => {
    const page = readFileSync(join(__dirname, '../../index.html'), 'utf8');
    expect(page).toContain('<meta name="mobile-web-app-capable" content="yes" />');
    expect(page).toContain('<meta name="apple-mobile-web-app-capable" content="yes" />');
    expect(page).toContain('<meta name="apple-mobile-web-app-title" content="Orlune" />');
    expect(page).toContain('<link rel="apple-touch-icon" href="./assets/icons/icon-192.png" />');
    expect(page).toContain('<link rel="manifest" href="./manifest.json" />');
  });

  it('every manifest icon exists with the size it claims, 72 to 512 pixels', () => {
    const sizes = new Set<number>();
    for (const icon of manifest.icons as Array<{ src: string; sizes: string }>) {
      const [w, h] = pngSize(join(pub, icon.src));
      expect(`${w}x${h}`).toBe(icon.sizes);
      sizes.add(w);
    }
    expect([...sizes].sort((a, b) => a - b)).toEqual([72, 96, 128, 144, 152, 192, 384, 512]);
  });

  it('the header logo and its twin are the same picture; the further icons exist', () => {
    expect(
      readFileSync(join(pub, 'assets/icons/logo.png')).equals(readFileSync(join(pub, 'assets/icons/icon.png'))),
    ).toBe(true);
    expect(pngSize(join(pub, 'icons/icon-192.png'))).toEqual([192, 192]);
    expect(pngSize(join(pub, 'icons/icon-512.png'))).toEqual([512, 512]);
    expect(existsSync(join(pub, 'assets/icons/icon-original.png'))).toBe(true);
    expect(readFileSync(join(pub, 'favicon.ico')).readUInt16LE(2)).toBe(1); // an icon file
  });

  it('the offline-cache script uses the cache "orlune-v1" and the page does not register it', () => {
    expect(readFileSync(join(pub, 'sw.js'), 'utf8')).toContain("'orlune-v1'");
    const src = join(__dirname, '../../src');
    const sources = (readdirSync(src, { recursive: true }) as string[]).filter((f) => f.endsWith('.ts'));
    expect(sources.length).toBeGreaterThan(5);
    for (const file of [join(__dirname, '../../index.html'), ...sources.map((f) => join(src, f))]) {
      expect(readFileSync(file, 'utf8')).not.toMatch(/serviceWorker\s*\.\s*register/);
    }
  });
});
