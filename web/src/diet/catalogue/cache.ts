/**
 * CatalogueCache: the encrypted local copy of the three catalogues.
 *
 * The device key is an AES-GCM 256-bit key generated on the device as non-extractable and kept
 * in IndexedDB ("orlune_sec" / "keys" / "dk" → {k: key}); its bytes never leave the web view's
 * key store. The same store keeps other secrets sealed under the key (the account's session
 * token, see account/session.ts). Each catalogue is one local-storage entry in one of two forms:
 * - "C" + base64(12-byte IV ‖ AES-GCM ciphertext with its 16-byte tag) of the record's JSON;
 * - "P" + the record's JSON in clear, written only when no key is available. It is never read
 *   back, so such an entry acts as no cache.
 * Nothing here throws or shows a message: every failure reads as "no cache".
 */

const DB_NAME = 'orlune_sec';
const DB_VERSION = 1;
const STORE = 'keys';
const KEY_ID = 'dk';
const IV_BYTES = 12;

function subtle(): SubtleCrypto | null {
  return globalThis.crypto?.subtle ?? null;
}

function openKeyStore(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const idb = globalThis.indexedDB;
    if (!idb) {
      reject(new Error('no IndexedDB'));
      return;
    }
    const req = idb.open(DB_NAME, DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('open failed'));
    req.onblocked = () => reject(new Error('open blocked'));
  });
}

function storeRequest<T>(
  db: IDBDatabase,
  mode: IDBTransactionMode,
  run: (store: IDBObjectStore) => IDBRequest,
): Promise<T> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE, mode);
    const req = run(tx.objectStore(STORE));
    let result: T;
    req.onsuccess = () => (result = req.result as T);
    tx.oncomplete = () => resolve(result);
    tx.onerror = () => reject(tx.error ?? new Error('transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('transaction aborted'));
  });
}

const isCryptoKey = (v: unknown): v is CryptoKey =>
  typeof v === 'object' &&
  v !== null &&
  typeof (v as CryptoKey).algorithm === 'object' &&
  typeof (v as CryptoKey).type === 'string';

/**
 * The device key: read from the key store, or generated and stored there on first use.
 * Null when Web Crypto or IndexedDB is unavailable or any step fails.
 */
export async function prepareDeviceKey(): Promise<CryptoKey | null> {
  const crypto = subtle();
  if (!crypto) return null;
  let db: IDBDatabase | null = null;
  try {
    db = await openKeyStore();
    const entry = await storeRequest<unknown>(db, 'readonly', (s) => s.get(KEY_ID));
    const stored = (entry as { k?: unknown } | undefined)?.k;
    if (isCryptoKey(stored)) return stored;
    const key = await crypto.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    await storeRequest(db, 'readwrite', (s) => s.put({ k: key }, KEY_ID));
    return key;
  } catch {
    return null;
  } finally {
    db?.close();
  }
}

let sharedKey: Promise<CryptoKey | null> | null = null;

/**
 * The device key, prepared once per page: every user of the key (the catalogue cache, the
 * session token) waits on the same preparation, so two first uses cannot each generate and
 * store a key of their own.
 */
export function deviceKey(): Promise<CryptoKey | null> {
  return (sharedKey ??= prepareDeviceKey());
}

/** Reads a value of the key store by id; undefined when there is none or the store fails. */
export async function readKeyStore(id: string): Promise<unknown> {
  let db: IDBDatabase | null = null;
  try {
    db = await openKeyStore();
    return await storeRequest<unknown>(db, 'readonly', (s) => s.get(id));
  } catch {
    return undefined;
  } finally {
    db?.close();
  }
}

/** Writes (or, with undefined, deletes) a value of the key store; false when the store fails. */
export async function writeKeyStore(id: string, value: unknown): Promise<boolean> {
  let db: IDBDatabase | null = null;
  try {
    db = await openKeyStore();
    await storeRequest(db, 'readwrite', (s) => (value === undefined ? s.delete(id) : s.put(value, id)));
    return true;
  } catch {
    return false;
  } finally {
    db?.close();
  }
}

// ---- base64 of large byte arrays -------------------------------------------------------

type Base64Bytes = Uint8Array & { toBase64?: () => string };
type Base64Ctor = typeof Uint8Array & { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

/** Standard base64 with padding. Uses the platform's direct conversion where there is one. */
export function bytesToBase64(bytes: Uint8Array): string {
  const direct = (bytes as Base64Bytes).toBase64;
  if (typeof direct === 'function') return direct.call(bytes);
  const CHUNK = 0x8000;
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

/** Decodes standard base64; throws on text that is not base64. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const direct = (Uint8Array as Base64Ctor).fromBase64;
  if (typeof direct === 'function') return direct(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// ---- entry forms ------------------------------------------------------------------------

/**
 * The stored text of a cache record: the "C" form under a key, the "P" form without one or
 * when encryption fails.
 */
export async function encodeEntry(record: unknown, key: CryptoKey | null): Promise<string> {
  const json = JSON.stringify(record);
  const crypto = subtle();
  if (!crypto || !key) return 'P' + json;
  try {
    const iv = globalThis.crypto.getRandomValues(new Uint8Array(IV_BYTES));
    const sealed = new Uint8Array(await crypto.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(json)));
    const out = new Uint8Array(IV_BYTES + sealed.length);
    out.set(iv, 0);
    out.set(sealed, IV_BYTES);
    return 'C' + bytesToBase64(out);
  } catch {
    return 'P' + json;
  }
}

/**
 * The record of a stored text, or undefined when there is none to use: a missing entry, the
 * "P" form, no key, bad base64, a failed authentication (foreign entry, or a key that was
 * replaced) or bad JSON.
 */
export async function decodeEntry(text: string | null, key: CryptoKey | null): Promise<unknown> {
  const crypto = subtle();
  if (!text || text[0] !== 'C' || !crypto || !key) return undefined;
  try {
    const bytes = base64ToBytes(text.slice(1));
    if (bytes.length <= IV_BYTES) return undefined;
    const plain = await crypto.decrypt(
      { name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES) },
      key,
      bytes.subarray(IV_BYTES),
    );
    return JSON.parse(new TextDecoder().decode(plain)) as unknown;
  } catch {
    return undefined;
  }
}

// ---- local storage, without the app's write-failure notice ------------------------------

/** The raw entry text, or null. */
export function readEntry(storageKey: string): string | null {
  try {
    return globalThis.localStorage?.getItem(storageKey) ?? null;
  } catch {
    return null;
  }
}

/**
 * Stores an entry. A refusal (quota, storage disabled) is silent: the cache is a fallback
 * and the in-memory catalogue goes on working, so the user is not told.
 */
export function writeEntry(storageKey: string, text: string): boolean {
  try {
    globalThis.localStorage.setItem(storageKey, text);
    return true;
  } catch {
    return false;
  }
}
