/** Type guards that turn untrusted values (storage, files, the service's answers) into known shapes. */

/** A record of members: any object that is not null and not an array. isPlainObject([]) is false. */
export const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * A guard for a closed list of values: `const isMealKey = oneOf(MEALS)` accepts exactly the
 * members of MEALS (compared with `===`), so isMealKey('dinner') is true and isMealKey('晚餐') false.
 */
export function oneOf<const T>(list: readonly T[]): (v: unknown) => v is T {
  return (v: unknown): v is T => (list as readonly unknown[]).includes(v);
}
