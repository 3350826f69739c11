import { PART_KEYS } from './parts';

/** Keys outside AppState. The parts' own keys are in the table of parts (core/parts). */
export { PART_KEYS, PART_NAMES } from './parts';

export const KEY_GUIDE_SEEN = 'orlune_guide_seen_v1';
export const KEY_REVIEW_DONE = 'orlune_review_done_v1';
export const KEY_FONT_SIZE = 'orlune_fontsize_v1';
export const KEY_THEME = 'orlune_theme_v1';
/** An earlier version stored the theme id under this literal key; moved at start-up. */
export const KEY_LEGACY_THEME = 'undefined';
export const KEY_COMPANION_HISTORY = PART_KEYS.companion + '_history';
export const KEY_COMPANION_HISTORY_CLEANED = PART_KEYS.companion + '_history_cleaned';
export const KEY_GUIDE_AGREED = 'guide_agreed';
export const KEY_WECHAT_WEB_STATE = 'orlune_wxweb_state';
export const KEY_DOUYIN_WEB_STATE = 'orlune_dyweb_state';
export const KEY_UPDATE_SKIP_VERSION = 'oln_update_skip_ver';
export const KEY_UPDATE_CHECK_AT = 'oln_update_check_at';
export const KEY_CACHE_RECIPES = 'orlune_recipes_v3';
export const KEY_CACHE_NUTRIENTS = 'orlune_nutrients_v3';
export const KEY_CACHE_INGREDIENTS = 'orlune_ingredients_v3';
