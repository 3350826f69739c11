import { getServiceJson } from '../bridge/service';
import { isPlainObject } from '../core/guards';
import { holdGuideOverrides } from '../diet/details/guides';
import { applyTexts } from './apply';
import { setTextOverride } from './texts';


/**
 * Asks the service for the current text configuration. An answer with `ok` and a `config`
 * record is held (its `texts` replace built-in texts, its guide members replace the diet tab's
 * guides) and the text set is applied again; a failed request or any other answer changes nothing.
 */
export async function fetchTextConfig(): Promise<boolean> {
  const answer = await getServiceJson('/api/config?product=orlune', {}, { productHeader: false });
  if (!isPlainObject(answer) || answer.ok !== true || !isPlainObject(answer.config)) return false;
  const config = answer.config;
  setTextOverride(config.texts ?? null);
  holdGuideOverrides(config);
  applyTexts();
  return true;
}
