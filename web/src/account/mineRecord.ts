/**
 * Reading the mine record (the account and the family's own title and logo) as the views use
 * it. The record is kept as stored, with members other versions may have added; these
 * readers take only values of the right kind.
 */
import { isPlainObject } from '../core/guards';
import { AppState } from '../core/state';
import type { MineRecord } from '../core/types';

/** The title the header, the document and the card fall back to. */
export const DEFAULT_TITLE = 'Orlune';

/**
 * A logo the views may show: a base64 picture data URL (the crop tool makes JPEG; older or
 * pulled records may hold PNG). Anything else (an address, markup, a broken value) is no logo,
 * so a value from the cloud can never make the page load from elsewhere or break a style.
 */
export function isLogoDataUrl(value: unknown): value is string {
  return typeof value === 'string' && /^data:image\/(?:jpeg|png|webp|gif);base64,[A-Za-z0-9+/]+={0,2}$/.test(value);
}

export interface PersonalProfile {
  /** The family's title, or null (the default title is shown). */
  title: string | null;
  logo: string | null;
}

/** The personal title and logo of a mine record; a title of spaces counts as none. */
export function personalProfile(mine: unknown): PersonalProfile {
  const p = isPlainObject(mine) && isPlainObject(mine.profile) ? mine.profile : {};
  const title = typeof p.title === 'string' && p.title.trim() ? p.title : null;
  return { title, logo: isLogoDataUrl(p.logo) ? p.logo : null };
}

/** The record's profile object, created when missing or unusable. */
export function profileOf(mine: MineRecord): Record<string, unknown> {
  if (!isPlainObject(mine.profile)) mine.profile = { title: null, logo: null };
  return mine.profile as Record<string, unknown>;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The signed-in user name, or "" when signed out. */
export const userName = (mine: MineRecord): string => text(mine.username);
export const isSignedIn = (mine: MineRecord): boolean => userName(mine) !== '';

export interface AccountView {
  username: string;
  inviteCode: string | null;
  wxBound: boolean;
  dyBound: boolean;
  wxNick: string;
  dyNick: string;
}

export function accountView(mine: MineRecord): AccountView {
  return {
    username: userName(mine),
    inviteCode: text(mine.inviteCode) || null,
    wxBound: mine.wxBound === true,
    dyBound: mine.dyBound === true,
    wxNick: text(mine.wxNick),
    dyNick: text(mine.dyNick),
  };
}

/** The mine record of AppState. */
export const mineRecord = (): MineRecord => AppState.mine;

/** Saves the mine record (storage errors are ignored like every other save) and tells the views. */
export { saveMine } from './client';
