/** Text safety for markup, and the clipboard. */

/** escapeHtml('<a href="x">&') → '&lt;a href=&quot;x&quot;&gt;&amp;'. Single quotes stay. */
export function escapeHtml(value: unknown): string {
  return String(value ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

const ALLOWED_TAGS = new Set([
  'A',
  'B',
  'STRONG',
  'I',
  'EM',
  'U',
  'S',
  'STRIKE',
  'DEL',
  'BR',
  'P',
  'DIV',
  'SPAN',
  'H1',
  'H2',
  'H3',
  'H4',
  'UL',
  'OL',
  'LI',
]);

const ALLOWED_STYLE_PROPERTIES = new Set([
  'color',
  'background-color',
  'background',
  'font-weight',
  'font-style',
  'font-size',
  'font-family',
  'text-align',
  'text-decoration',
  'line-height',
  'letter-spacing',
  'border-radius',
  'margin',
  'padding',
]);

const FORBIDDEN_STYLE_VALUE = /url\s*\(|expression\s*\(|javascript:|@import|<|&\{|;/i;
const SAFE_HREF = /^(https?:|mailto:)/i;

/** Keeps only the allowed declarations of a style attribute; empty text when none remains. */
export function cleanStyle(style: string): string {
  const kept: string[] = [];
  for (const decl of style.split(';')) {
    const colon = decl.indexOf(':');
    if (colon < 0) continue;
    const prop = decl.slice(0, colon).trim().toLowerCase();
    const value = decl.slice(colon + 1).trim();
    if (!ALLOWED_STYLE_PROPERTIES.has(prop) || FORBIDDEN_STYLE_VALUE.test(value)) continue;
    kept.push(prop + ': ' + value);
  }
  return kept.join('; ');
}

function cleanChildren(parent: Node): void {
  for (const child of Array.from(parent.childNodes)) {
    if (child.nodeType === 8 /* comment */) {
      child.remove();
      continue;
    }
    if (child.nodeType !== 1) continue;
    const el = child as Element;
    cleanChildren(el);
    if (!ALLOWED_TAGS.has(el.tagName.toUpperCase())) {
      // Unwrap: the element goes, its (already cleaned) content stays in its place.
      const content = el instanceof HTMLTemplateElement ? el.content : el;
      while (content.firstChild) parent.insertBefore(content.firstChild, el);
      el.remove();
      continue;
    }
    const isLink = el.tagName.toUpperCase() === 'A';
    for (const attr of Array.from(el.attributes)) {
      if (attr.name === 'style' || (isLink && attr.name === 'href')) continue;
      el.removeAttribute(attr.name);
    }
    if (isLink) {
      const href = el.getAttribute('href');
      if (href !== null) {
        if (SAFE_HREF.test(href.trim())) {
          el.setAttribute('target', '_blank');
          el.setAttribute('rel', 'noopener noreferrer');
        } else {
          el.removeAttribute('href');
        }
      }
    }
    const style = el.getAttribute('style');
    if (style !== null) {
      const cleaned = cleanStyle(style);
      if (cleaned) el.setAttribute('style', cleaned);
      else el.removeAttribute('style');
    }
  }
}

/**
 * Reduces service-supplied markup to a small allow-list of tags, link addresses and style
 * declarations. Elements outside the list are unwrapped, keeping their text.
 */
export function sanitizeRichText(html: unknown): string {
  const source = html == null ? '' : String(html);
  if (!source) return '';
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(source, 'text/html');
  } catch {
    return escapeHtml(source);
  }
  if (!doc?.body) return escapeHtml(source);
  cleanChildren(doc.body);
  return doc.body.innerHTML;
}

/** Puts a text on the clipboard; failures are ignored. */
export function copyText(text: string): void {
  const clip = globalThis.navigator?.clipboard;
  if (clip?.writeText) {
    clip.writeText(text).catch(() => undefined);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  try {
    document.execCommand('copy');
  } catch {
    /* no clipboard on this host */
  }
  area.remove();
}
