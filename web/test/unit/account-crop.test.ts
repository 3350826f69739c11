import { describe, expect, it } from 'vitest';
import {
  type CropState,
  dragCrop,
  drawnRect,
  initialCrop,
  MAX_SCALE,
  MIN_SCALE,
  pinchCrop,
  settleCrop,
  sourceSquare,
  viewSide,
  wheelCrop,
  zoomCrop,
} from '../../src/account/crop';

/** True when the drawn picture leaves no part of the square uncovered. */
function covers(s: CropState): boolean {
  const d = drawnRect(s);
  const e = 1e-9;
  return d.x <= e && d.y <= e && d.x + d.w >= s.view - e && d.y + d.h >= s.view - e;
}

describe('logo crop: the view', () => {
  it.each([
    [300, 200, 200],
    [180, 240, 180],
    [0, 0, 280],
    [0, 150, 150],
  ])('a stage of %d × %d gives a square of %d', (w, h, side) => {
    expect(viewSide(w, h)).toBe(side);
  });

  it('draws the opening state as it is: scale 1, centred, not yet raised to cover', () => {
    const s = initialCrop(100, 50, 200);
    expect(drawnRect(s)).toEqual({ x: 50, y: 75, w: 100, h: 50 });
    expect(covers(s)).toBe(false);
  });
});

describe('logo crop: inputs', () => {
  it('zooming out a small picture with the wheel raises it to cover and centres the filled axis', () => {
    let s = initialCrop(100, 50, 200);
    for (let i = 0; i < 5; i++) s = wheelCrop(s, 120);
    expect(s.scale).toBe(4);
    expect(covers(s)).toBe(true);
    // Drawn 400 × 200: the height fills the square exactly, so it is centred on that axis.
    expect(drawnRect(s)).toEqual({ x: -100, y: 0, w: 400, h: 200 });
  });

  it('turns the wheel by 1.1 away from the user and by 0.9 towards', () => {
    const big = initialCrop(1000, 1000, 200);
    expect(wheelCrop(big, -100).scale).toBeCloseTo(1.1);
    expect(wheelCrop(big, 100).scale).toBeCloseTo(0.9);
    expect(wheelCrop(big, 0).scale).toBeCloseTo(0.9);
  });

  it('keeps the scale within 0.3 and 6 unless covering needs more', () => {
    let s = initialCrop(4000, 4000, 200);
    for (let i = 0; i < 40; i++) s = wheelCrop(s, 1);
    expect(s.scale).toBe(MIN_SCALE);
    for (let i = 0; i < 60; i++) s = wheelCrop(s, -1);
    expect(s.scale).toBe(MAX_SCALE);
    // A tiny picture needs 20 times to cover 200: covering wins over the upper limit.
    expect(zoomCrop(initialCrop(10, 10, 200), 1.1).scale).toBe(20);
  });

  it('moves by the drag but never past the picture edge', () => {
    const s = settleCrop(initialCrop(400, 300, 200));
    expect(s.scale).toBe(1);
    expect(dragCrop(s, 30, -20)).toMatchObject({ offsetX: 30, offsetY: -20 });
    // Slack is (400 − 200) / 2 = 100 across and (300 − 200) / 2 = 50 down.
    expect(dragCrop(s, 500, -500)).toMatchObject({ offsetX: 100, offsetY: -50 });
    expect(dragCrop(s, -500, 500)).toMatchObject({ offsetX: -100, offsetY: 50 });
  });

  it('scales by the ratio of the two fingers to their previous distance', () => {
    const s = initialCrop(1000, 1000, 200);
    expect(pinchCrop(s, 150, 100).scale).toBeCloseTo(1.5);
    expect(pinchCrop(s, 50, 100).scale).toBeCloseTo(0.5);
    expect(pinchCrop(s, 50, 0)).toBe(s);
  });

  it('leaves the square covered after any mix of inputs', () => {
    let seed = 7;
    const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 2 - 1;
    for (const [w, h] of [
      [640, 480],
      [90, 1200],
      [33, 33],
    ] as const) {
      let s = settleCrop(initialCrop(w, h, 280));
      for (let i = 0; i < 300; i++) {
        const pick = Math.abs(rand());
        if (pick < 0.4) s = dragCrop(s, rand() * 400, rand() * 400);
        else if (pick < 0.7) s = wheelCrop(s, rand());
        else s = pinchCrop(s, 100 + rand() * 80, 100);
        expect(covers(s), `${w}×${h} after input ${i}`).toBe(true);
      }
    }
  });
});

describe('logo crop: the square taken', () => {
  it.each([
    // image, scale, offsets → the source square in image pixels
    [
      { w: 400, h: 400, scale: 1, x: 50, y: -30 },
      { x: 50, y: 130, w: 200, h: 200 },
    ],
    [
      { w: 400, h: 400, scale: 2, x: 0, y: 0 },
      { x: 150, y: 150, w: 100, h: 100 },
    ],
    [
      { w: 400, h: 200, scale: 1, x: 100, y: 0 },
      { x: 0, y: 0, w: 200, h: 200 },
    ],
  ])('%o takes %o', (img, square) => {
    const s: CropState = {
      imageWidth: img.w,
      imageHeight: img.h,
      view: 200,
      scale: img.scale,
      offsetX: img.x,
      offsetY: img.y,
    };
    expect(sourceSquare(s)).toEqual(square);
  });

  it('always lies inside the picture once settled', () => {
    let s = settleCrop(initialCrop(300, 500, 280));
    s = dragCrop(zoomCrop(s, 3), 1e4, -1e4);
    const q = sourceSquare(s);
    expect(q.x).toBeGreaterThanOrEqual(-1e-9);
    expect(q.y).toBeGreaterThanOrEqual(-1e-9);
    expect(q.x + q.w).toBeLessThanOrEqual(300 + 1e-9);
    expect(q.y + q.h).toBeLessThanOrEqual(500 + 1e-9);
  });
});
