import { sanitizeServiceMarkup } from '../core/text';
import { applyPersonalBrand } from '../account/mineBrand';
import { currentTexts } from './texts';

function setMeta(attr: 'name' | 'property', key: string, content: string): void {
  let el = document.head.querySelector<HTMLMetaElement>(`meta[${attr}="${key}"]`);
  if (!el) {
    el = document.createElement('meta');
    el.setAttribute(attr, key);
    document.head.appendChild(el);
  }
  el.content = content;
}

/**
 * Applies the current text set to the page: brand, footer, hints and metadata; then the
 * family's own title and logo, which win over the brand. Elements that are absent from the
 * page are skipped.
 */
export function applyTexts(): void {
  const t = currentTexts();
  const logo = document.getElementById('header-logo') as HTMLImageElement | null;
  if (logo && t.brand?.logo) logo.src = t.brand.logo;
  const title = document.getElementById('header-title');
  if (title && t.brand?.name) title.textContent = t.brand.name;
  if (t.brand?.name) document.title = t.brand.name;

  const footer = document.getElementById('footerText');
  if (footer) footer.textContent = t.footer ?? '';
  const footerHtml = document.getElementById('footerHtml');
  if (footerHtml) footerHtml.innerHTML = t.footerHtml ? sanitizeServiceMarkup(String(t.footerHtml)) : '';

  const setText = (id: string, text: string | undefined | null) => {
    const el = document.getElementById(id);
    if (el) el.textContent = text ?? '';
  };
  setText('dataMgmtNotice', t.dataMgmtNotice);
  setText('alarmHint', t.alarmHint);
  const rateHint = document.getElementById('rateHint');
  if (rateHint) rateHint.innerHTML = t.rateHint ? sanitizeServiceMarkup(String(t.rateHint)) : '';
  setText('settingsHint', t.settingsHint == null ? '' : '⚙️ ' + t.settingsHint);

  const seo = t.seo ?? ({} as Partial<typeof t.seo>);
  if (seo.title) document.title = seo.title;
  if (seo.description) setMeta('name', 'description', seo.description);
  if (seo.keywords) setMeta('name', 'keywords', seo.keywords);
  if (seo.ogTitle || seo.title) setMeta('property', 'og:title', (seo.ogTitle || seo.title)!);
  if (seo.ogDescription || seo.description)
    setMeta('property', 'og:description', (seo.ogDescription || seo.description)!);
  if (seo.ogImage) setMeta('property', 'og:image', seo.ogImage);
  setMeta('property', 'og:type', 'website');
  setMeta('name', 'twitter:card', 'summary_large_image');

  applyPersonalBrand();
}
