/**
 * The service's markup (footer, hints, guides, notices, the tour's texts) made safe to insert.
 * It carries the sanitiser with it, so it is loaded only where such markup is shown: start-up
 * asks for it only when a text holds markup (see texts/apply).
 */
import DOMPurify from 'dompurify';
import { cleanStyle, sanitizeRichText } from './text';

/** What the service's texts are made of: headings, paragraphs, lists, tables, emphasis, links, pictures. */
const SERVICE_TAGS = [
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'p',
  'br',
  'hr',
  'div',
  'span',
  'blockquote',
  'ul',
  'ol',
  'li',
  'dl',
  'dt',
  'dd',
  'table',
  'caption',
  'thead',
  'tbody',
  'tfoot',
  'tr',
  'th',
  'td',
  'b',
  'strong',
  'i',
  'em',
  'u',
  's',
  'del',
  'ins',
  'small',
  'sub',
  'sup',
  'mark',
  'code',
  'a',
  'img',
];
// No id or name: page elements with them would stand in for the app's own (`importFile`) or
// make globals exist (`window.__ORLUNE_DESKTOP__`).
const SERVICE_ATTRIBUTES = ['href', 'src', 'alt', 'title', 'class', 'style', 'colspan', 'rowspan', 'width', 'height'];
const SERVICE_LINK = /^https?:/i;
const SERVICE_PICTURE = /^(https?:|data:image\/(png|jpeg|gif|webp);)/i;
/** The texts style themselves with the guide classes only; the app's own classes could place them anywhere. */
const SERVICE_CLASS = /^guide-[a-z0-9-]+$/;

let serviceHooked = false;

/** Link and picture addresses, classes and styles of one element as the service's texts may have them. */
function cleanServiceElement(node: Element): void {
  const tag = node.tagName.toLowerCase();
  const href = node.getAttribute('href');
  if (href !== null) {
    if (tag === 'a' && SERVICE_LINK.test(href.trim())) {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    } else node.removeAttribute('href');
  }
  const src = node.getAttribute('src');
  if (src !== null && !(tag === 'img' && SERVICE_PICTURE.test(src.trim()))) node.removeAttribute('src');
  const cls = node.getAttribute('class');
  if (cls !== null) {
    const kept = cls.split(/\s+/).filter((c) => SERVICE_CLASS.test(c));
    if (kept.length) node.setAttribute('class', kept.join(' '));
    else node.removeAttribute('class');
  }
  const style = node.getAttribute('style');
  if (style !== null) {
    const cleaned = cleanStyle(style);
    if (cleaned) node.setAttribute('style', cleaned);
    else node.removeAttribute('style');
  }
}

/**
 * Service markup (footer, hints, guides) made safe to insert: only the elements and attributes
 * the texts need stay (see SERVICE_TAGS), links go to http(s) in a new window, pictures come
 * from http(s) or data addresses, and styles keep colours, type and spacing but never
 * position or stacking. Forms, inputs, frames, scripts, ids and names go.
 * Falls back to the small allow-list above where DOMPurify cannot run.
 */
export function sanitizeServiceMarkup(markup: string): string {
  if (!DOMPurify.isSupported) return sanitizeRichText(markup);
  if (!serviceHooked) {
    // The hook is global to DOMPurify; this module is its only user.
    DOMPurify.addHook('afterSanitizeAttributes', cleanServiceElement);
    serviceHooked = true;
  }
  return DOMPurify.sanitize(markup, {
    ALLOWED_TAGS: SERVICE_TAGS,
    ALLOWED_ATTR: SERVICE_ATTRIBUTES,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}
