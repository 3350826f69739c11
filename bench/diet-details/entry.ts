// What the benchmark page calls directly: the link index and the on-demand ranking, bundled
// from the app's own modules.
export { buildLinkIndex, linkLine } from '../../web/src/diet/catalogue/linkIndex';
export { batchOf, rankOnDemand } from '../../web/src/diet/engine/onDemandScore';
export { bodyTypeBonus, tagSet } from '../../web/src/diet/engine/engine';
