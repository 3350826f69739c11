/**
 * The invite card of the mine tab and the share routine that hands a picture to whatever the
 * host offers: the mobile host's share sheet, the desktop host's `share_image`, the other
 * desktop shell's clipboard call, the browser's share facility, or a plain download.
 *
 * The card is 720 × 400 pixels drawn at scale 2, so every figure below is in a 360 × 200 space.
 */
import { isPlainObject } from '../core/guards';
import { copyText } from '../core/text';
import { shareWatermark } from '../texts/texts';
import { nativeShareImage } from './host';

export const CARD_WIDTH = 720;
export const CARD_HEIGHT = 400;
export const CARD_SCALE = 2;
export const SHARE_FILE_NAME = 'Orlune分享卡.png';

export interface InviteCardInput {
  /** Card title; empty or null means "Orlune". */
  title: string | null;
  /** A data URL (the 44 × 44 logo) or null. */
  logo: string | null;
  /** Null shows "—". */
  inviteCode: string | null;
  watermark: string;
}

const CODE_FONT = "bold 18px 'Courier New', monospace";
const LABEL_FONT = '14px sans-serif';

/**
 * The path of a rounded rectangle: from (x + r, y) through four corner arcs of radius r, each
 * tangent to its two sides, then closed.
 */
export function roundRectPath(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

/** Loads an image; resolves null when it fails. */
export function loadImage(src: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    try {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => resolve(null);
      img.src = src;
    } catch {
      resolve(null);
    }
  });
}

/**
 * The size and top left of an image drawn to cover a box and centred on it:
 * coverRect(44, 44, 3, 3, 354, 194) scales by 354 / 44 and puts the picture at y = 3 − 80.
 */
export function coverRect(
  iw: number,
  ih: number,
  x: number,
  y: number,
  w: number,
  h: number,
): { x: number; y: number; w: number; h: number } {
  const s = Math.max(w / iw, h / ih);
  const dw = iw * s;
  const dh = ih * s;
  return { x: x + (w - dw) / 2, y: y + (h - dh) / 2, w: dw, h: dh };
}

/** The code box's width and left edge, centred on the card: W = p + 12 + b + 28. */
export function codeBox(labelWidth: number, codeWidth: number): { x: number; w: number } {
  const w = labelWidth + 12 + codeWidth + 28;
  return { x: (360 - w) / 2, w };
}

/** Draws the invite card on a 720 × 400 canvas; finishes when every image has loaded or failed. */
export async function drawInviteCard(canvas: HTMLCanvasElement, input: InviteCardInput): Promise<HTMLCanvasElement> {
  canvas.width = CARD_WIDTH;
  canvas.height = CARD_HEIGHT;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no 2d context');
  ctx.setTransform(CARD_SCALE, 0, 0, CARD_SCALE, 0, 0);

  // 1. Background.
  const grad = ctx.createLinearGradient(0, 0, 360, 200);
  grad.addColorStop(0, '#eef1f2');
  grad.addColorStop(0.55, '#e7edec');
  grad.addColorStop(1, '#e4eae6');
  roundRectPath(ctx, 0, 0, 360, 200, 22);
  ctx.fillStyle = grad;
  ctx.fill();
  ctx.lineWidth = 3;
  ctx.strokeStyle = '#c9d2d0';
  ctx.stroke();

  // 2. The logo covers the inner card.
  const logo = input.logo ? await loadImage(input.logo) : null;
  if (logo && logo.naturalWidth > 0 && logo.naturalHeight > 0) {
    ctx.save();
    roundRectPath(ctx, 3, 3, 354, 194, 19);
    ctx.clip();
    const r = coverRect(logo.naturalWidth, logo.naturalHeight, 3, 3, 354, 194);
    ctx.drawImage(logo, r.x, r.y, r.w, r.h);
    ctx.restore();
  }

  // 3. Veil.
  ctx.save();
  roundRectPath(ctx, 3, 3, 354, 194, 19);
  ctx.clip();
  ctx.fillStyle = 'rgba(255,255,255,.5)';
  ctx.fillRect(0, 0, 360, 200);
  ctx.restore();

  // 4. Avatar.
  ctx.save();
  ctx.beginPath();
  ctx.arc(180, 44, 29, 0, Math.PI * 2);
  ctx.fillStyle = '#fff';
  ctx.fill();
  ctx.lineWidth = 3;
  ctx.strokeStyle = '#c9d2d0';
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(180, 44, 26, 0, Math.PI * 2);
  ctx.clip();
  if (input.logo) {
    // The same picture as the background: decoded once, drawn twice (a failed load leaves
    // the circle white, as a failed second load would).
    if (logo) ctx.drawImage(logo, 154, 18, 52, 52);
    ctx.restore();
  } else {
    ctx.restore();
    ctx.font = '28px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#2f3a3a';
    ctx.fillText('🐾', 180, 44);
  }

  // 5. Title.
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = '#2f3a3a';
  ctx.font = 'bold 18px sans-serif';
  ctx.fillText(input.title || 'Orlune', 180, 96);

  // 6. Code box.
  const code = input.inviteCode ?? '—';
  ctx.font = LABEL_FONT;
  const p = ctx.measureText('邀请码').width;
  ctx.font = CODE_FONT;
  const b = ctx.measureText(code).width;
  const box = codeBox(p, b);
  roundRectPath(ctx, box.x, 112, box.w, 30, 14);
  ctx.fillStyle = '#fff';
  ctx.fill();
  ctx.lineWidth = 2;
  ctx.setLineDash([5, 4]);
  ctx.strokeStyle = '#9fb1ad';
  ctx.stroke();
  ctx.setLineDash([]);

  // 7. Label and code.
  ctx.textAlign = 'left';
  ctx.font = LABEL_FONT;
  ctx.fillStyle = '#3c4a4a';
  ctx.fillText('邀请码', box.x + 14, 132);
  ctx.font = CODE_FONT;
  ctx.fillStyle = '#2f6f5b';
  ctx.fillText(code, box.x + 14 + p + 12, 132);

  // 8. Watermark.
  ctx.textAlign = 'right';
  ctx.font = '10px sans-serif';
  ctx.fillStyle = 'rgba(50,60,60,.6)';
  ctx.fillText(input.watermark, 346, 188);
  return canvas;
}

/** The base64 part of a data URL: everything after its first comma (empty if there is none). */
export function dataUrlPayload(dataUrl: string): string {
  const comma = dataUrl.indexOf(',');
  return comma < 0 ? '' : dataUrl.slice(comma + 1);
}

/** A PNG data URL back to bytes; throws when it does not decode. */
export function dataUrlBytes(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(',');
  if (comma < 0 || !/;base64$/i.test(dataUrl.slice(0, comma))) throw new Error('not a base64 data URL');
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

interface ShareNavigator {
  share?: (data: ShareData) => Promise<void>;
  canShare?: (data: ShareData) => boolean;
}

const isAbort = (err: unknown): boolean => (err as { name?: unknown } | null)?.name === 'AbortError';

/**
 * Hands a picture (PNG data URL) and a text to the host. Resolves on success, rejects with
 * the error otherwise. The first case that applies: the mobile host's NativeBridge, the
 * desktop host's `share_image`, the other shell's clipboard call, the browser's share sheet
 * (a failure other than the user's cancel counts as done), else a download of the picture.
 */
export async function shareRoutine(dataUrl: string, text?: string): Promise<void> {
  const base64 = dataUrlPayload(dataUrl);
  const native = nativeShareImage(base64, text ?? '');
  if (native) {
    await native;
    return;
  }
  const nav = globalThis.navigator as ShareNavigator | undefined;
  if (nav && typeof nav.share === 'function') {
    let file: File;
    try {
      file = new File([dataUrlBytes(dataUrl) as BlobPart], SHARE_FILE_NAME, { type: 'image/png' });
    } catch {
      try {
        await nav.share({ title: 'Orlune', text });
      } catch {
        /* counted as success whatever it is */
      }
      return;
    }
    let withFile: boolean;
    try {
      withFile = typeof nav.canShare === 'function' && nav.canShare({ files: [file] });
    } catch {
      withFile = false;
    }
    try {
      await nav.share(withFile ? { files: [file], title: 'Orlune', text } : { title: 'Orlune', text });
    } catch (err) {
      if (isAbort(err)) throw err;
    }
    return;
  }
  const link = document.createElement('a');
  link.href = dataUrl;
  link.download = SHARE_FILE_NAME;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

/** The toast for a failed share: a cancel, or the error's message. */
export function shareFailureText(err: unknown): string {
  const e = err as { name?: unknown; message?: unknown } | null;
  const message = typeof err === 'string' ? err : typeof e?.message === 'string' ? e.message : '';
  if (e?.name === 'AbortError' || /cancel/i.test(message)) return '已取消分享';
  return '分享失败：' + message;
}

export interface MineShareSource {
  anonId: string;
  inviteCode?: unknown;
  profile?: unknown;
}

/** The card's inputs from the mine record and the current text set. */
export function inviteCardInput(mine: MineShareSource): InviteCardInput {
  const profile = isPlainObject(mine.profile) ? mine.profile : {};
  const title = typeof profile.title === 'string' ? profile.title : null;
  const logo = typeof profile.logo === 'string' && profile.logo ? profile.logo : null;
  const code = typeof mine.inviteCode === 'string' ? mine.inviteCode : null;
  return {
    title,
    logo,
    inviteCode: code,
    watermark: shareWatermark(),
  };
}

export const shareText = (anonId: string): string => '我在用Orlune规划孩子的一天，邀请码 ' + anonId + '，一起养习惯~';

/**
 * "一键分享" of the mine tab: draws the card, encodes it as PNG and shares it with the text;
 * tells the outcome in a toast. When no picture can be made, the text goes to the clipboard.
 */
export async function shareInviteCard(mine: MineShareSource, toast: (text: string) => void): Promise<void> {
  const text = shareText(mine.anonId);
  let dataUrl: string;
  try {
    const canvas = await drawInviteCard(document.createElement('canvas'), inviteCardInput(mine));
    dataUrl = canvas.toDataURL('image/png');
    if (!dataUrl.startsWith('data:image/png')) throw new Error('no PNG');
  } catch {
    copyText(text);
    toast('已复制分享文案');
    return;
  }
  try {
    await shareRoutine(dataUrl, text);
    toast('分享成功');
  } catch (err) {
    toast(shareFailureText(err));
  }
}
