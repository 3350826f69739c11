import { oneOf } from './guards';
import { KEY_FONT_SIZE, KEY_LEGACY_THEME, KEY_THEME } from './keys';
import { loadValue, readText, removeValue, saveValue, writeText } from './storage';

export interface ThemeRecord {
  id: ThemeId;
  label: string;
  vars: Record<string, string>;
  highContrast: boolean;
}

export const THEME_IDS = ['warm', 'cool', 'hi'] as const;
export type ThemeId = (typeof THEME_IDS)[number];

export const isThemeId = oneOf(THEME_IDS);

/**
 * The three themes. Every pair of text and surface a theme draws reads at 4.5 : 1 or better
 * (3 : 1 for large text and control outlines); the theme test measures them. `--on-accent` is
 * the colour of text and icons drawn on the accent fill and on the header's gradient (white
 * would not read on these light fills).
 */
export const THEMES: readonly ThemeRecord[] = [
  {
    id: 'warm',
    label: '温暖',
    highContrast: false,
    vars: {
      '--bg': '#fff7ed',
      '--card-bg': '#fff',
      '--text': '#5a3e1b',
      '--accent': '#f59e0b',
      '--accent2': '#fbbf24',
      '--grad': '#fbbf24,#f59e0b',
      '--grad2': 'rgba(245,158,11,.35)',
      '--accent-bg': '#fef3c7',
      '--accent-deep': '#b45309',
      '--border': '#f3e8d0',
      '--muted': '#7d6d50',
      '--hover': '#fffbf5',
      '--cat-play': '#f59e0b',
      '--on-accent': '#5a3e1b',
    },
  },
  {
    id: 'cool',
    label: '凉爽',
    highContrast: false,
    vars: {
      '--bg': '#f0f9ff',
      '--card-bg': '#e0f2fe',
      '--text': '#0c4a6e',
      '--accent': '#0ea5e9',
      '--accent2': '#38bdf8',
      '--grad': '#38bdf8,#818cf8',
      '--grad2': 'rgba(14,165,233,.35)',
      '--accent-bg': '#dbeafe',
      '--accent-deep': '#075985',
      '--border': '#bae6fd',
      '--muted': '#5c6a7f',
      '--hover': '#e8f6ff',
      '--cat-play': '#06b6d4',
      '--on-accent': '#082f49',
    },
  },
  {
    id: 'hi',
    label: '高亮',
    highContrast: true,
    vars: {
      '--bg': '#ffffff',
      '--card-bg': '#ffffff',
      '--text': '#000000',
      '--accent': '#facc15',
      '--accent2': '#facc15',
      '--grad': '#facc15,#f97316',
      '--grad2': 'rgba(250,204,21,.4)',
      '--accent-bg': '#fef9c3',
      '--accent-deep': '#92400e',
      '--border': '#e5e7eb',
      '--muted': '#6b7280',
      '--hover': '#f9fafb',
      '--cat-play': '#facc15',
      '--on-accent': '#000000',
    },
  },
];

/** Moves a theme id stored under the legacy key "undefined" to its own key. */
export function moveLegacyThemeKey(): void {
  try {
    const legacy = readText(KEY_LEGACY_THEME);
    if (legacy === null) return;
    if (readText(KEY_THEME) === null && !writeText(KEY_THEME, legacy)) return;
    removeValue(KEY_LEGACY_THEME);
  } catch {
    /* storage trouble ends the move silently */
  }
}

export function storedThemeId(): unknown {
  return loadValue<unknown>(KEY_THEME, null);
}

function themeButtons(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>('#themeBtns [data-theme]'));
}

/** Draws one round button per theme; the stored theme's button is marked active. */
export function renderThemeButtons(): void {
  const box = document.getElementById('themeBtns');
  if (!box) return;
  const stored = storedThemeId();
  box.replaceChildren(
    ...THEMES.map((t) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'theme-btn' + (t.id === stored ? ' active' : '');
      b.dataset.theme = t.id;
      b.title = t.label;
      b.setAttribute('aria-label', t.label);
      b.style.background = t.vars['--accent']!;
      return b;
    }),
  );
}

/** Applies a theme and remembers it; an unknown id does nothing. */
export function applyTheme(id: unknown): void {
  const theme = THEMES.find((t) => t.id === id);
  if (!theme) return;
  const root = document.documentElement;
  for (const [prop, value] of Object.entries(theme.vars)) root.style.setProperty(prop, value);
  saveValue(KEY_THEME, theme.id);
  for (const b of themeButtons()) b.classList.toggle('active', b.dataset.theme === theme.id);
  const header = document.querySelector<HTMLElement>('.app-header');
  if (header) header.style.background = `linear-gradient(135deg, ${theme.vars['--grad']})`;
  for (const card of document.querySelectorAll<HTMLElement>('.card')) {
    if (theme.highContrast) {
      card.style.outline = `2px solid ${theme.vars['--accent']}`;
      card.style.outlineOffset = '1px';
    } else {
      card.style.outline = '';
      card.style.outlineOffset = '';
    }
  }
}

/** Sets the large-text class and button state from the stored flag. */
export function applyStoredFontSize(): void {
  setBigFont(loadValue<unknown>(KEY_FONT_SIZE, false) === true);
}

function setBigFont(on: boolean): void {
  document.documentElement.classList.toggle('big-font', on);
  document.getElementById('fontBtn')?.classList.toggle('active', on);
}

export function toggleBigFont(): void {
  const on = !document.documentElement.classList.contains('big-font');
  setBigFont(on);
  saveValue(KEY_FONT_SIZE, on);
}

/** Click handling of the theme buttons and the large-text button. */
export function installThemeHandlers(): void {
  document.getElementById('themeBtns')?.addEventListener('click', (ev) => {
    const btn = (ev.target as Element).closest<HTMLElement>('[data-theme]');
    if (btn) applyTheme(btn.dataset.theme);
  });
  document.getElementById('fontBtn')?.addEventListener('click', toggleBigFont);
}

/** Start-up: legacy key move, buttons, stored theme, stored large-text mode. */
export function initThemes(): void {
  moveLegacyThemeKey();
  renderThemeButtons();
  const stored = storedThemeId();
  if (stored != null) applyTheme(stored);
  applyStoredFontSize();
}
