// What the benchmark page calls directly: the cache entry forms and the catalogue's reading of
// an entry, bundled from the app's own modules.
export { encodeEntry, prepareDeviceKey } from '../../web/src/diet/catalogue/cache';
export { cachedCatalogue } from '../../web/src/diet/catalogue/catalogue';
