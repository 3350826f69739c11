/** Short messages at the bottom centre of the screen. */

const FADE_MS = 250;

/**
 * How long a message stays: the given duration, or min(9000, 3200 + 120 per UTF-16 unit).
 * toastDuration("十个字的消息内容一二") = 4400; a 100-character message stays 9000.
 */
export function toastDuration(text: string, duration?: number): number {
  if (duration) return duration;
  return Math.min(9000, 3200 + 120 * text.length);
}

export function showToast(text: string, duration?: number): void {
  const el = document.createElement('div');
  el.className = 'toast';
  el.title = '点击关闭';
  el.setAttribute('role', 'status');
  el.textContent = text;
  document.body.appendChild(el);
  // Next frame, so the opacity change runs as a fade-in.
  requestAnimationFrame(() => el.classList.add('show'));

  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    el.classList.remove('show');
    setTimeout(() => el.remove(), FADE_MS);
  };
  const timer = setTimeout(end, toastDuration(text, duration));
  el.addEventListener('click', end);
  el.addEventListener('touchstart', end, { passive: true });
}
