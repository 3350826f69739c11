/** The project version, defined by the build from the root CMakeLists.txt (see vite.config.ts). */
declare const __ORLUNE_VERSION__: string;

/** The catalogue snapshot shipped with the build (tools/catalogueSnapshot.ts): cache-shaped records. */
declare module 'virtual:catalogue-snapshot' {
  const records: { recipes: unknown; nutrients: unknown; ingredients: unknown };
  export default records;
}
