/**
 * The shopping list modal of the weekly menu card: the list of the week shown, ticking items
 * off, copying it as plain text, and printing it on a sheet of its own.
 */
import { html, nothing, render } from 'lit-html';
import { copyText } from '../../core/text';
import { showToast } from '../../core/toast';
import { ingredientList, ingredientsLoaded, recipeList, type Ingredient } from '../catalogue/catalogue';
import { recipeById } from '../catalogue/lookup';
import { linkIndexFor } from '../catalogue/linkIndex';
import { showModal } from '../details/details';
import { onDietClick } from '../events';
import { diet, shownWeek, weekIds } from '../record';
import { rangeLine } from './menu';
import {
  buildShoppingList,
  setTick,
  shoppingText,
  sidesByPartner,
  ticksOf,
  usesText,
  type ShopItem,
  type ShopList,
} from './shopping';
import './shopping.css';

let names: { source: readonly Ingredient[]; map: Map<string, string> } | null = null;

const ingredientName = (id: string): string | undefined => {
  const list = ingredientList();
  if (names?.source !== list) names = { source: list, map: new Map(list.map((g) => [g.id, g.name])) };
  return names.map.get(id);
};

/** The list of the week the table shows, from the catalogues in memory. */
export function shownShoppingList(): ShopList {
  const week = shownWeek(false);
  const sides = sidesByPartner(recipeList(), new Set(weekIds(week)));
  return buildShoppingList(week, {
    recipeById,
    sidesOf: (id) => sides.get(id) ?? [],
    index: ingredientsLoaded() ? linkIndexFor(ingredientList()) : null,
    ingredientName,
  });
}

function itemRow(item: ShopItem, ticked: ReadonlySet<string>, linked: boolean) {
  const on = ticked.has(item.key);
  return html`<li class="shop-item ${on ? 'done' : ''}">
    <label class="shop-label">
      <input type="checkbox" data-shop-tick=${item.key} .checked=${on} />
      <span class="shop-name">${item.name}</span>
    </label>
    <span class="shop-uses">${linked ? usesText(item, true) : usesText(item, false)}</span>
  </li>`;
}

/** Draws the modal's body for the week shown. */
export function renderShoppingList(): void {
  const body = document.getElementById('shopBody');
  if (!body) return;
  const offset = diet().weekOffset;
  const list = shownShoppingList();
  const ticked = ticksOf(offset);
  const total = list.items.length + list.others.length;
  const done = [...list.items, ...list.others].filter((i) => ticked.has(i.key)).length;
  render(
    html`<h3 class="shop-title">🛒 采购清单</h3>
      <p class="shop-range">${rangeLine(offset)}</p>
      ${
        total === 0
          ? html`<p class="empty-text">
              ${
                list.dishCount === 0
                  ? '这一周还没有安排菜品：先「⚡ 一键生成整周」或在推荐里添加菜品，再来看采购清单'
                  : '这一周的菜品没有写用料'
              }
            </p>`
          : html`<p class="shop-summary">共 ${total} 项，已买 ${done} 项 · ${list.dishCount} 道菜</p>
              ${
                ingredientsLoaded()
                  ? nothing
                  : html`<p class="notice">食材库还没有下载，用料未能按食材合并，先按原文列出</p>`
              }
              <div class="btn-row shop-actions">
                <button type="button" class="btn" data-shop-copy>📋 复制清单</button>
                <button type="button" class="btn" data-shop-print>🖨️ 打印</button>
              </div>
              <ul class="shop-list">
                ${list.items.map((i) => itemRow(i, ticked, true))}
              </ul>
              ${
                list.others.length > 0
                  ? html`<h4 class="shop-other-title">其他</h4>
                      <ul class="shop-list">
                        ${list.others.map((i) => itemRow(i, ticked, false))}
                      </ul>`
                  : nothing
              }`
      }`,
    body,
  );
}

export function openShoppingList(): void {
  renderShoppingList();
  showModal('shopModal');
  const box = document.querySelector<HTMLElement>('#shopModal .diet-modal-box');
  box?.scrollTo?.(0, 0);
}

function copyList(): void {
  const offset = diet().weekOffset;
  copyText(shoppingText(shownShoppingList(), rangeLine(offset), ticksOf(offset)));
  showToast('采购清单已复制');
}

/** A sheet of its own in the print area: the heading, then every item with a box to tick by hand. */
function printList(): void {
  const area = document.getElementById('shopPrintArea');
  if (!area) return;
  const offset = diet().weekOffset;
  const list = shownShoppingList();
  const ticked = ticksOf(offset);
  const row = (i: ShopItem, linked: boolean) =>
    html`<li>
      <span class="shop-box">${ticked.has(i.key) ? '☑' : '☐'}</span> <b>${i.name}</b>
      <span class="shop-print-uses">${usesText(i, linked)}</span>
    </li>`;
  render(
    html`<h2>🛒 采购清单 · ${rangeLine(offset)}</h2>
      <ul>
        ${list.items.map((i) => row(i, true))}
      </ul>
      ${
        list.others.length > 0
          ? html`<h3>其他</h3>
              <ul>
                ${list.others.map((i) => row(i, false))}
              </ul>`
          : nothing
      }`,
    area,
  );
  document.body.classList.add('printing-shop');
  window.addEventListener('afterprint', () => document.body.classList.remove('printing-shop'), { once: true });
  window.print();
}

let installed = false;

/** The shopping list's click targets; once. */
export function installShopping(): void {
  if (installed) return;
  installed = true;
  onDietClick('weekShop', '#weekShopBtn', () => openShoppingList());
  onDietClick('shopTick', '[data-shop-tick]', (el) => {
    const key = el.dataset.shopTick ?? '';
    setTick(diet().weekOffset, shownShoppingList(), key, (el as HTMLInputElement).checked);
    renderShoppingList();
  });
  onDietClick('shopCopy', '[data-shop-copy]', () => copyList());
  onDietClick('shopPrint', '[data-shop-print]', () => printList());
}
