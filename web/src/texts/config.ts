import { getServiceJson } from '../bridge/service';
import { isPlainObject } from '../core/guards';
import { announce } from '../core/hooks';
import { applyTexts } from './apply';
import { setTextOverride } from './texts';

let held: Record<string, unknown> | null = null;

/**
 * The configuration record of the service's last good answer, or null before one arrived.
 * Features that take members of it (the diet tab's guides) read it when they load and again
 * at every "textConfig" moment.
 */
export function textConfig(): Readonly<Record<string, unknown>> | null {
  return held;
}

/**
 * Asks the service for the current text configuration. An answer with `ok` and a `config`
 * record is held (its `texts` replace built-in texts, other members go to the features that
 * subscribe to "textConfig") and the text set is applied again; a failed request or any other
 * answer changes nothing.
 */
export async function fetchTextConfig(): Promise<boolean> {
  const answer = await getServiceJson('/api/config?product=orlune', {}, { productHeader: false });
  if (!isPlainObject(answer) || answer.ok !== true || !isPlainObject(answer.config)) return false;
  held = answer.config;
  setTextOverride(held.texts ?? null);
  applyTexts();
  announce('textConfig');
  return true;
}
