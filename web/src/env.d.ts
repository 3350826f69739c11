/** The project version, defined by the build from the root CMakeLists.txt (see vite.config.ts). */
declare const __ORLUNE_VERSION__: string;
