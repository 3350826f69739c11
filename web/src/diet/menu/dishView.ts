/**
 * Pieces of a dish as every diet list draws it: thumbnail, name (opens the detail), soup badge,
 * "加入本周", tag chips, allergy chip and the "孩子爱" stars.
 */
import { html, nothing, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import type { Recipe } from '../catalogue/catalogue';
import { isSoup } from '../engine/engine';
import { starString } from './ratings';
import type { MealKey } from '../record';

/** A failed picture hides itself without a message. */
const hideOnError = (ev: Event): void => {
  (ev.currentTarget as HTMLElement).style.display = 'none';
};

export const hasImage = (r: Recipe): boolean => typeof r.image === 'string' && r.image.trim() !== '';

export function dishThumb(r: Recipe): unknown {
  if (!hasImage(r)) return nothing;
  // Keyed by dish: lists reuse their elements for other dishes, and a picture hidden after a
  // failed load must not hide the next dish's picture.
  return keyed(
    r.id,
    html`<img
      class="dish-thumb"
      src=${r.image!.trim()}
      alt=""
      loading="lazy"
      decoding="async"
      @error=${hideOnError}
    />`,
  );
}

export function dishName(r: Recipe): TemplateResult {
  return html`<button type="button" class="dish-name" data-dish=${r.id}>${r.name}</button>`;
}

export function soupBadge(r: Recipe): TemplateResult | typeof nothing {
  return isSoup(r) ? html`<span class="soup-badge">汤</span>` : nothing;
}

export function addToWeekButton(r: Recipe, meal: MealKey): TemplateResult {
  return html`<button type="button" class="add-btn" data-add=${r.id} data-meal=${meal}>加入本周</button>`;
}

export function tagChips(r: Recipe): TemplateResult[] {
  return r.tags.map((t) => html`<span class="dish-tag">${t}</span>`);
}

export function allergyChip(r: Recipe): TemplateResult | typeof nothing {
  return r.allergy.length > 0 ? html`<span class="dish-tag allergy-tag">过敏:${r.allergy.join('/')}</span>` : nothing;
}

/** "孩子爱 ★★★★☆" when the dish has an average rating. */
export function lovedChip(average: number): TemplateResult | typeof nothing {
  return average > 0 ? html`<span class="dish-tag loved-tag">孩子爱 ${starString(average)}</span>` : nothing;
}
