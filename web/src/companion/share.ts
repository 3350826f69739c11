/**
 * "一键分享": the share card is drawn and encoded as PNG, then handed on in this order — the
 * text to the clipboard when no picture came out; the share sheet with the picture; the share
 * sheet with the text alone; a download of the picture.
 */
import { canShareFile, canShareText, openShareSheet } from '../bridge/share';
import { downloadBlob } from '../core/download';
import { copyText } from '../core/text';
import { drawShareCard, SHARE_FILE_NAME, SHARE_HEIGHT, SHARE_WIDTH, type ShareCardInput } from './card';

/** A failure of our own, with a message fit to show; anything else is shown as a fixed text. */
class ShareError extends Error {}

/** Draws the card on a new 600 × 400 canvas. */
export function shareCanvas(card: ShareCardInput): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = SHARE_WIDTH;
  canvas.height = SHARE_HEIGHT;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new ShareError('无法绘制图片');
  drawShareCard(ctx, card);
  return canvas;
}

/** The canvas as PNG, or null when the platform gives no picture. */
export function encodePng(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob && blob.size > 0 ? blob : null), 'image/png');
    } catch {
      resolve(null);
    }
  });
}

export interface ShareRequest extends ShareCardInput {
  text: string;
  toast: (text: string) => void;
}

export type ShareWay = 'copied' | 'sharedFile' | 'sharedText' | 'downloaded' | 'failed';

export async function shareRun(req: ShareRequest): Promise<ShareWay> {
  try {
    const png = await encodePng(shareCanvas(req));
    if (!png) {
      copyText(req.text);
      return 'copied';
    }
    const file = new File([png], SHARE_FILE_NAME, { type: 'image/png' });
    if (canShareFile(file)) {
      await openShareSheet({ files: [file], title: 'Orlune', text: req.text });
      return 'sharedFile';
    }
    if (canShareText()) {
      await openShareSheet({ title: 'Orlune', text: req.text });
      return 'sharedText';
    }
    downloadBlob(png, SHARE_FILE_NAME);
    req.toast('图片已生成，去微信发送即可');
    return 'downloaded';
  } catch (err) {
    // The engine's own messages are English; the user is told in Chinese.
    alert('分享失败：' + (err instanceof ShareError ? err.message : '图片生成出错，请稍后再试'));
    return 'failed';
  }
}
