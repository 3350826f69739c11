import { render, html } from 'lit-html';
import { applyPersonalBrand } from '../account/mineBrand';
import { isPlainObject } from '../core/guards';
import { BUILTIN_TEXTS, brandTexts, currentTexts, guideTexts, pomodoroTips, textOf, type GuideTexts } from './texts';

function setMeta(attr: 'name' | 'property', key: string, content: string): void {
  let el = document.head.querySelector<HTMLMetaElement>(`meta[${attr}="${key}"]`);
  if (!el) {
    el = document.createElement('meta');
    el.setAttribute(attr, key);
    document.head.appendChild(el);
  }
  el.content = content;
}

const byId = (id: string): HTMLElement | null => document.getElementById(id);

function setText(id: string, text: string): void {
  const el = byId(id);
  if (el) el.textContent = text;
}

/** What each markup element was last given, so that a sanitiser still loading cannot put back an older text. */
const latestMarkup = new WeakMap<HTMLElement, string>();

/**
 * Markup of the text set into an element. Text that the HTML parser would take as plain text
 * (no tag and no character reference: "<60%" is text) goes in as text; anything else is
 * sanitised first, by a module loaded when first needed, so start-up does not carry it.
 */
function setMarkup(id: string, markup: string): void {
  const el = byId(id);
  if (!el) return;
  latestMarkup.set(el, markup);
  if (!/&|<[a-z!/?]/i.test(markup)) {
    el.textContent = markup;
    return;
  }
  void import('../core/serviceMarkup').then(({ sanitizeServiceMarkup }) => {
    if (latestMarkup.get(el) === markup) el.innerHTML = sanitizeServiceMarkup(markup);
  });
}

/**
 * Whether an address may stand in the header logo: a path of the app, an http(s) address or
 * a picture data address. isLogoAddress("./assets/icons/logo.png") → true,
 * isLogoAddress("javascript:x") → false, isLogoAddress("data:text/html,x") → false.
 */
export function isLogoAddress(address: string): boolean {
  const a = address.trim();
  if (!a) return false;
  if (/^(https?:|data:image\/(png|jpeg|gif|webp|svg\+xml)[;,])/i.test(a)) return true;
  // Anything else with a scheme ("javascript:", "file:", "blob:") is refused; plain paths pass.
  return !/^[a-z][a-z0-9+.-]*:/i.test(a) && !a.startsWith('//');
}

/**
 * The guide's texts go to the elements that name them: `data-text="brand.name"` for the title,
 * `data-text="guide.welcomeSub"` and the other guide members of the text set for the rest.
 */
function applyGuide(): void {
  const guide = guideTexts();
  const name = brandTexts().name || BUILTIN_TEXTS.brand.name;
  for (const el of Array.from(document.querySelectorAll<HTMLElement>('[data-text]'))) {
    const path = el.dataset.text ?? '';
    if (path === 'brand.name') el.textContent = name;
    else if (path.startsWith('guide.')) {
      const key = path.slice('guide.'.length);
      if (Object.hasOwn(guide, key)) el.textContent = guide[key as keyof GuideTexts];
    }
  }
}

/**
 * Applies the current text set to the page, in this order: brand (header logo, header title,
 * document title), the guide's title and texts, footer text and markup, the hints and the
 * companion's tips, the metadata, and last the family's own title and logo (set on the mine tab,
 * which applies the set again after changing them). Elements that are absent from the page are
 * skipped; markup from the service is sanitised before it goes in.
 */
export function applyTexts(): void {
  const t = currentTexts() as unknown as Record<string, unknown>;
  const brand = brandTexts();
  const logo = byId('header-logo') as HTMLImageElement | null;
  // A brand left out (or a refused logo address) is the built-in one, so that a family title
  // or logo cleared on the mine tab gives way to the brand again.
  const logoAddress = isLogoAddress(brand.logo) ? brand.logo : BUILTIN_TEXTS.brand.logo;
  if (logo && logo.getAttribute('src') !== logoAddress) logo.src = logoAddress;
  const name = brand.name || BUILTIN_TEXTS.brand.name;
  setText('header-title', name);
  document.title = name;

  applyGuide();

  setText('footerText', textOf(t.footer));
  setMarkup('footerHtml', textOf(t.footerHtml));

  setText('alarmHint', textOf(t.alarmHint));
  setMarkup('rateHint', textOf(t.rateHint));
  const settingsHint = textOf(t.settingsHint);
  setText('settingsHint', settingsHint ? '⚙️ ' + settingsHint : '');
  setText('dataMgmtNotice', textOf(t.dataMgmtNotice));
  const tips = byId('pomodoroTip');
  if (tips) render(html`${pomodoroTips().map((tip) => html`<li>${tip}</li>`)}`, tips);

  const seo = isPlainObject(t.seo) ? t.seo : {};
  const title = textOf(seo.title);
  const description = textOf(seo.description);
  if (title) document.title = title;
  if (description) setMeta('name', 'description', description);
  if (textOf(seo.keywords)) setMeta('name', 'keywords', textOf(seo.keywords));
  const ogTitle = textOf(seo.ogTitle) || title;
  if (ogTitle) setMeta('property', 'og:title', ogTitle);
  const ogDescription = textOf(seo.ogDescription) || description;
  if (ogDescription) setMeta('property', 'og:description', ogDescription);
  if (textOf(seo.ogImage)) setMeta('property', 'og:image', textOf(seo.ogImage));
  setMeta('property', 'og:type', 'website');
  setMeta('name', 'twitter:card', 'summary_large_image');

  applyPersonalBrand();
}
