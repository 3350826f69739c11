// The mine tab's invite card: drawing the 720 × 400 canvas at scale 2 (without a logo, and with
// a 44 × 44 JPEG logo), then encoding it as PNG, in headless Chromium.
// Usage: node bench/share-card/run.mjs [runs]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleEntry, launchChromium, median, ms, pct } from "../lib.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 50);
const line = (label, xs) =>
  console.log(
    `${label.padEnd(34)} median ${ms(median(xs))}  p90 ${ms(pct(xs, 0.9))}  best ${ms(Math.min(...xs))}`,
  );

const browser = await launchChromium();
const page = await browser.newPage();
await page.setContent("<!doctype html><body></body>");
await page.addScriptTag({ content: await bundleEntry(join(here, "entry.ts")) });
const r = await page.evaluate(async (runs) => {
  const { drawInviteCard } = window.Bench;
  const logoCanvas = document.createElement("canvas");
  logoCanvas.width = logoCanvas.height = 44;
  const lc = logoCanvas.getContext("2d");
  lc.fillStyle = "#3a7";
  lc.fillRect(0, 0, 44, 44);
  const logo = logoCanvas.toDataURL("image/jpeg", 0.9);
  const input = (withLogo) => ({
    title: "苗苗家",
    logo: withLogo ? logo : null,
    inviteCode: "K9X2M7QP",
    watermark: "Orlune · 你的成长助手",
  });
  const out = { plain: [], logo: [], png: [] };
  for (let i = 0; i < runs + 3; i++) {
    for (const kind of ["plain", "logo"]) {
      const canvas = document.createElement("canvas");
      const t = performance.now();
      await drawInviteCard(canvas, input(kind === "logo"));
      const drawn = performance.now();
      if (i >= 3) out[kind].push(drawn - t);
      if (kind === "logo") {
        canvas.toDataURL("image/png");
        if (i >= 3) out.png.push(performance.now() - drawn);
      }
    }
  }
  return out;
}, runs);
line("draw, no logo", r.plain);
line("draw, with logo", r.logo);
line("encode PNG", r.png);
await browser.close();
