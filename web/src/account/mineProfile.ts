/**
 * The family's own logo and title: chosen, cropped, cleared and applied to the header, the
 * document title and the share card.
 */
import { showToast } from '../core/toast';
import { applyTexts } from '../texts/apply';
import { type CropResult, openCropTool } from './cropTool';
import { mineRecord, profileOf, saveMine } from './mineRecord';

/** The largest picture the crop tool takes. */
export const MAX_LOGO_FILE_BYTES = 10 * 1024 * 1024;

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('unreadable'));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'));
    reader.readAsDataURL(file);
  });
}

function decodeImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? resolve(img) : reject(new Error('empty')));
    img.onerror = () => reject(new Error('undecodable'));
    img.src = src;
  });
}

/**
 * A picture chosen in the file field: refused over 10 MB, otherwise decoded and cropped. The
 * result becomes the logo, saved and shown at once on the preview card (`redraw`) and in the
 * header. The crop tool's own function is a parameter so the steps can be followed without a
 * canvas.
 */
export async function chooseLogo(
  file: File,
  redraw: () => void,
  crop: (img: HTMLImageElement) => Promise<CropResult> = openCropTool,
): Promise<void> {
  if (file.size > MAX_LOGO_FILE_BYTES) {
    showToast('图片过大（限 10MB 内）');
    return;
  }
  let img: HTMLImageElement;
  try {
    img = await decodeImage(await readAsDataUrl(file));
  } catch {
    showToast('图片解析失败');
    return;
  }
  const result = await crop(img);
  if (result === 'cancelled') return;
  if (result === 'failed') {
    showToast('图片解析失败');
    return;
  }
  profileOf(mineRecord()).logo = result.logo;
  saveMine();
  redraw();
  applyTexts();
  showToast('Logo 已更新（正方形 44x44）');
}

/** "清除自定义": the logo goes, the header shows the brand's logo again. */
export function clearLogo(redraw: () => void): void {
  profileOf(mineRecord()).logo = null;
  saveMine();
  redraw();
  applyTexts();
  showToast('已清除自定义 Logo');
}

/**
 * "应用": the trimmed title (null when empty) is saved; the header and the document title
 * take it, or the brand's again when it is empty.
 */
export function applyTitle(typed: string, redraw: () => void): void {
  const title = typed.trim();
  profileOf(mineRecord()).title = title || null;
  saveMine();
  redraw();
  applyTexts();
  showToast('已应用');
}
