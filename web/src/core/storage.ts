/**
 * The one gate to the web view's local storage. Values are JSON text under fixed keys,
 * written whole and synchronously; reading never throws.
 */

/** Called once per page load when a write is refused (quota full, storage disabled). */
let onWriteFailure: (() => void) | null = null;
let writeFailureReported = false;

export function setWriteFailureHandler(handler: (() => void) | null): void {
  onWriteFailure = handler;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Accessing localStorage itself throws when storage is disabled for the page.
    return null;
  }
}

/** The raw text under a key, or null when it is missing or storage cannot be read. */
export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/**
 * Reads a JSON value. A missing key, an empty text or text that is not JSON gives the
 * fallback; the text "null" gives null.
 */
export function loadValue<T>(key: string, fallback: T): T | null {
  const text = readText(key);
  if (text === null || text === '') return fallback;
  try {
    return JSON.parse(text) as T | null;
  } catch {
    return fallback;
  }
}

/** True when the key is present with any text. */
export function hasValue(key: string): boolean {
  return readText(key) !== null;
}

function reportFailure(): void {
  if (writeFailureReported) return;
  writeFailureReported = true;
  onWriteFailure?.();
}

/** Writes plain text; returns whether the write reached storage. */
export function writeText(key: string, text: string): boolean {
  const s = storage();
  if (!s) {
    reportFailure();
    return false;
  }
  try {
    s.setItem(key, text);
    return true;
  } catch {
    reportFailure();
    return false;
  }
}

/**
 * Saves a value as JSON text, replacing the whole value of the key. Never throws: a refused
 * write leaves the in-memory state as it is and is reported once per page load.
 */
export function saveValue(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value === undefined ? null : value);
  } catch {
    return false;
  }
  return writeText(key, text);
}

export function removeValue(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    /* storage unavailable: nothing to remove */
  }
}
