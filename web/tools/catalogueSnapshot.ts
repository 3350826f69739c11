/**
 * Build step: the catalogue snapshot the app ships with.
 *
 * The service serves the three catalogues from service/catalogue/ (recipes.json,
 * nutrients.json, ingredients.json). This plugin reads the same files at build time and offers
 * them as the module "virtual:catalogue-snapshot", which the app imports dynamically, so the
 * snapshot is a hashed file of the web build (and so of the desktop executable's assets) that
 * loads only when it is needed, never with the start-up code. There is one source: editing the
 * service's catalogue and rebuilding changes the snapshot too.
 *
 * The module's default export holds one record per catalogue, shaped as the catalogue cache
 * holds it: `{ recipes: { list }, nutrients: { data }, ingredients: { list } }`. A file that is
 * missing, not JSON or of the wrong shape fails the build with the file named.
 */
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';

export const SNAPSHOT_MODULE = 'virtual:catalogue-snapshot';
// The resolved id names the build's file: assets/_catalogue-snapshot-<hash>.js.
const RESOLVED = '\0catalogue-snapshot';

export const DEFAULT_CATALOGUE_DIR = resolve(import.meta.dirname, '../../service/catalogue');

export interface SnapshotRecords {
  recipes: { list: unknown[] };
  nutrients: { data: Record<string, unknown> };
  ingredients: { list: unknown[] };
}

const FILES = {
  recipes: 'recipes.json',
  nutrients: 'nutrients.json',
  ingredients: 'ingredients.json',
} as const;

function readJson(path: string): unknown {
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (err) {
    throw new Error(`catalogue snapshot: cannot read ${path}: ${(err as Error).message}`, { cause: err });
  }
  try {
    return JSON.parse(text) as unknown;
  } catch (err) {
    throw new Error(`catalogue snapshot: ${path} is not JSON: ${(err as Error).message}`, { cause: err });
  }
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * The snapshot records of a catalogue folder. Only the outer shape is checked here (a
 * non-empty list of records, a non-empty table of records); the service checks every member
 * when it loads the same files, and the app normalises every record it takes.
 */
export function readSnapshot(dir: string = DEFAULT_CATALOGUE_DIR): SnapshotRecords {
  const path = (kind: keyof typeof FILES) => resolve(dir, FILES[kind]);
  const list = (kind: 'recipes' | 'ingredients'): unknown[] => {
    const value = readJson(path(kind));
    if (!Array.isArray(value) || value.length === 0 || !value.every(isRecord)) {
      throw new Error(`catalogue snapshot: ${path(kind)} must be a non-empty list of records`);
    }
    return value;
  };
  const data = readJson(path('nutrients'));
  if (!isRecord(data) || Object.keys(data).length === 0 || !Object.values(data).every(isRecord)) {
    throw new Error(`catalogue snapshot: ${path('nutrients')} must map food names to nutrient records`);
  }
  return { recipes: { list: list('recipes') }, nutrients: { data }, ingredients: { list: list('ingredients') } };
}

/**
 * The module text: the records as one JSON text parsed at run time, which engines read
 * faster than the same data written as an object literal.
 */
export function snapshotModule(records: SnapshotRecords): string {
  return `export default JSON.parse(${JSON.stringify(JSON.stringify(records))});\n`;
}

export function catalogueSnapshot(dir: string = DEFAULT_CATALOGUE_DIR): Plugin {
  return {
    name: 'orlune-catalogue-snapshot',
    resolveId(id) {
      return id === SNAPSHOT_MODULE ? RESOLVED : null;
    },
    load(id) {
      if (id !== RESOLVED) return null;
      for (const file of Object.values(FILES)) this.addWatchFile(resolve(dir, file));
      return snapshotModule(readSnapshot(dir));
    },
  };
}
