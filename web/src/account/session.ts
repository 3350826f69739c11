/**
 * The account's session token: the proof that this device speaks for its anonymous id. The
 * service hands one out at every sign-in and device announcement; account calls send it as
 * `Authorization: Bearer`.
 *
 * It is kept sealed under the device key (AES-GCM, the key that never leaves the web view's
 * key store) in IndexedDB, next to that key ("orlune_sec" / "keys" / "st"), together with the
 * id it was issued for. It is never written to local storage, so neither the backup file nor
 * the cloud copy can carry it. Without a device key (no Web Crypto or IndexedDB) the token
 * lives in memory for this page only and the user signs in again next time.
 */
import { decodeEntry, deviceKey, encodeEntry, readKeyStore, writeKeyStore } from '../diet/catalogue/cache';
import { isPlainObject } from '../core/guards';

const TOKEN_ID = 'st';

export interface Session {
  /** The anonymous id the token was issued for. */
  anonId: string;
  token: string;
}

/** The session as last read or written in this page; undefined: not read yet. */
let current: Session | null | undefined;
/** Reads and writes in call order, so a sign-out is never overtaken by an older save. */
let queue: Promise<unknown> = Promise.resolve();

function serialised<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

function asSession(v: unknown): Session | null {
  if (!isPlainObject(v)) return null;
  const { anonId, token } = v;
  return typeof anonId === 'string' && anonId && typeof token === 'string' && token ? { anonId, token } : null;
}

async function readStored(): Promise<Session | null> {
  const entry = await readKeyStore(TOKEN_ID);
  const sealed = isPlainObject(entry) && typeof entry.c === 'string' ? entry.c : null;
  return asSession(await decodeEntry(sealed, await deviceKey()));
}

/**
 * The stored session, read once per page and again whenever the id asked for differs from the
 * one in memory (another window of the app may have signed in since).
 */
export function loadSession(forId?: string): Promise<Session | null> {
  return serialised(async () => {
    if (current === undefined || (forId !== undefined && current?.anonId !== forId)) {
      const stored = await readStored();
      // Keeps a memory-only session (no device key) when nothing better is stored.
      if (stored || current === undefined) current = stored;
    }
    return current ?? null;
  });
}

/** The token to send for calls that name `anonId`, or null when this device holds none for it. */
export async function tokenFor(anonId: string): Promise<string | null> {
  const s = await loadSession(anonId);
  return s && s.anonId === anonId ? s.token : null;
}

/** Keeps a new session; it replaces any other. Only the sealed form reaches storage. */
export function saveSession(session: Session): Promise<void> {
  return serialised(async () => {
    current = { ...session };
    const sealed = await encodeEntry(current, await deviceKey());
    // The clear form ("P…") is what encodeEntry falls back to without a key: never stored.
    if (sealed.startsWith('C')) await writeKeyStore(TOKEN_ID, { c: sealed });
    else await writeKeyStore(TOKEN_ID, undefined);
  });
}

/** Forgets the session on this device (sign-out, or a token the service no longer takes). */
export function clearSession(): Promise<void> {
  return serialised(async () => {
    current = null;
    await writeKeyStore(TOKEN_ID, undefined);
  });
}

/** Forgets what this page read, so the next use reads storage again (tests, another window). */
export function forgetLoadedSession(): void {
  current = undefined;
}
