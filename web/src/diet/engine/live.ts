/**
 * The diet tab's current facts, read from AppState each time they are asked for: the chosen
 * stage, the body type of the latest growth record (for the child's age and sex), and the body-type bonus that goes with it.
 */
import type { Recipe } from '../catalogue/catalogue';
import { bodyTypeBonus, tagSet } from './engine';
import { STAGES, type BodyType, type StageInfo } from '../growth/growth';
import { bodyTypeFor } from '../growth/screening';
import { AppState } from '../../core/state';
import { diet, type StageKey } from '../record';

export const currentStage = (): StageKey => diet().stage;

export const currentStageInfo = (): StageInfo => STAGES[currentStage()];

/**
 * "偏瘦", "正常", "超重", or null without a valid latest record; judged by the child
 * references when the profile gives the child's birthday and sex.
 */
export const currentBodyType = (): BodyType | null => bodyTypeFor(diet().health, AppState.profile);

/**
 * The bonus of each dish for the body type of this moment. Take it once per ranking: a new
 * growth record changes every ranking from the next one on.
 */
export function bonusFunction(): (r: Recipe) => number {
  const bodyType = currentBodyType();
  return (r) => bodyTypeBonus(tagSet(r), bodyType);
}
