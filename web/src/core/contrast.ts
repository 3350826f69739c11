/**
 * Colour contrast as screen readers' guidelines measure it: relative luminance of sRGB
 * colours and the ratio (lighter + 0.05) / (darker + 0.05), from 1 (same) to 21 (black on
 * white). Used by the theme checks; translucent colours are laid over their background first.
 */

export type Rgb = readonly [number, number, number];

/** "#fa0", "#ffaa00", "rgba(255,170,0,.5)" (alpha ignored here) → [255, 170, 0]; else null. */
export function parseColor(text: string): Rgb | null {
  const t = text.trim().toLowerCase();
  let m = /^#([0-9a-f]{3})$/.exec(t);
  if (m) return [...m[1]!].map((c) => parseInt(c + c, 16)) as unknown as Rgb;
  m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/.exec(t);
  if (m) return [0, 2, 4].map((i) => parseInt(m![1]!.slice(i, i + 2), 16)) as unknown as Rgb;
  m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/.exec(t);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3])];
  return null;
}

/** The alpha of "#rrggbbaa" or "rgba(…, a)"; 1 for opaque forms. */
export function alphaOf(text: string): number {
  const t = text.trim().toLowerCase();
  const hex = /^#[0-9a-f]{6}([0-9a-f]{2})$/.exec(t);
  if (hex) return parseInt(hex[1]!, 16) / 255;
  const m = /^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\s*\)$/.exec(t);
  return m ? Number(m[1]) : 1;
}

function must(text: string): Rgb {
  const c = parseColor(text);
  if (!c) throw new Error('not a colour: ' + text);
  return c;
}

/** `top` (possibly translucent) laid over the opaque `bottom`, as "#rrggbb". */
export function over(top: string, bottom: string): string {
  const a = alphaOf(top);
  const t = must(top);
  const b = must(bottom);
  return toHex(t.map((v, i) => v * a + b[i]! * (1 - a)) as unknown as Rgb);
}

/** The colour at `t` (0…1) of a straight gradient from `a` to `b`, as "#rrggbb". */
export function mix(a: string, b: string, t: number): string {
  const x = must(a);
  const y = must(b);
  return toHex(x.map((v, i) => v + (y[i]! - v) * t) as unknown as Rgb);
}

export function toHex(c: Rgb): string {
  return (
    '#' +
    c
      .map((v) =>
        Math.round(Math.min(255, Math.max(0, v)))
          .toString(16)
          .padStart(2, '0'),
      )
      .join('')
  );
}

function channel(v: number): number {
  const s = v / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
}

export function luminance(color: string): number {
  const [r, g, b] = must(color);
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

/** Contrast of two opaque colours: contrastRatio("#fff", "#000") → 21. */
export function contrastRatio(a: string, b: string): number {
  const x = luminance(a);
  const y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

/** The lowest contrast of `text` over a gradient from `a` to `b`, sampled at 21 points. */
export function worstOverGradient(text: string, a: string, b: string): number {
  let worst = Infinity;
  for (let i = 0; i <= 20; i++) worst = Math.min(worst, contrastRatio(text, mix(a, b, i / 20)));
  return worst;
}
