import type { PartName } from './types';

/** Storage key of every AppState part, in the order of the state table (also the save order). */
export const PART_KEYS: Readonly<Record<PartName, string>> = {
  schedule: 'orlune_schedule_v1',
  tasks: 'orlune_tasks_v1',
  alarms: 'orlune_alarms_v1',
  taskCheck: 'orlune_taskcheck_v1',
  reading: 'orlune_reading_v1',
  milestoneDone: 'orlune_milestone_v1',
  shortTermMilestones: 'orlune_shortterm_v1',
  readingPlans: 'orlune_readingplans_v1',
  plans: 'orlune_plans_v1',
  planLogs: 'orlune_planlogs_v1',
  profile: 'orlune_profile_v1',
  companion: 'orlune_companion_v1',
  recipe: 'orlune_recipe_v1',
  mine: 'orlune_mine_v1',
};

export const PART_NAMES = Object.keys(PART_KEYS) as PartName[];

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
