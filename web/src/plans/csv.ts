/**
 * CSV files of the reading log and the plan log: every field quoted, quotes doubled, fields
 * separated by "," and rows by a line feed with none after the last row, UTF-8 with a byte-order
 * mark so that spreadsheet programs pick the right encoding.
 */

/**
 * Characters that make a spreadsheet program read a cell as a formula (or, for tab and carriage
 * return, hide such a character in front of one). Names in the log are free text that may come
 * from a backup file or a cloud copy made elsewhere, so a cell starting with one of them is
 * written with a leading apostrophe and opens as the text it is, not as a formula.
 */
const FORMULA_START = /^[=+\-@\t\r]/;

/** One field: '"' + text with every '"' doubled + '"'; a formula-like start is neutralised. */
export function csvField(value: string): string {
  const text = FORMULA_START.test(value) ? "'" + value : value;
  return '"' + text.replace(/"/g, '""') + '"';
}

/** The file's text without the byte-order mark: rows joined by "\n", no line feed at the end. */
export function csvText(rows: ReadonlyArray<readonly string[]>): string {
  return rows.map((row) => row.map(csvField).join(',')).join('\n');
}

export const CSV_TYPE = 'text/csv;charset=utf-8';

/** The file's content: the byte-order mark U+FEFF, then the text. */
export function csvBlob(rows: ReadonlyArray<readonly string[]>): Blob {
  return new Blob(['\uFEFF' + csvText(rows)], { type: CSV_TYPE });
}

/** The current UTC date as YYYYMMDD, for file names. */
export function utcDateStamp(now: number = Date.now()): string {
  return new Date(now).toISOString().slice(0, 10).replace(/-/g, '');
}
