/**
 * The family's own title and logo win over the brand of the text set: applied last whenever
 * the text set is applied, so the header and the document title always show them when set.
 */
import { AppState } from '../core/state';
import { personalProfile } from './mineRecord';

/** Puts the personal logo into the header and the personal title into the header and the document title. */
export function applyPersonalBrand(mine: unknown = AppState.mine): void {
  const { title, logo } = personalProfile(mine);
  const img = document.getElementById('header-logo') as HTMLImageElement | null;
  if (img && logo) img.src = logo;
  if (!title) return;
  const header = document.getElementById('header-title');
  if (header) header.textContent = title.trim();
  document.title = title.trim();
}
