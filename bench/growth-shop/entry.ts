// What the benchmark page calls directly: growth screening, the BMI-for-age chart drawing and
// the shopping list, bundled from the app's own modules.
export { screenRecord } from '../../web/src/diet/growth/screening';
export { renderBmiChart } from '../../web/src/diet/growth/growthView';
export { buildShoppingList, sidesByPartner } from '../../web/src/diet/menu/shopping';
export { buildLinkIndex } from '../../web/src/diet/catalogue/linkIndex';
export { normaliseRecipe } from '../../web/src/diet/catalogue/catalogue';
export { AppState } from '../../web/src/core/state';
export { bmiChart } from '../../web/src/diet/growth/bmiChart';
