/** Own-property access to maps keyed by user-made text (task ids, goal identities, date keys). */

/** The value stored under a key of a map, own members only ("constructor" is just a name here). */
export function ownValue<V>(map: Record<string, V> | null | undefined, key: string): V | undefined {
  return map != null && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

/**
 * Sets a member as data, even for the name "__proto__", which plain assignment would turn
 * into a change of the object's prototype instead of a stored entry.
 */
export function setOwn<V>(map: Record<string, V>, key: string, value: V): void {
  if (key === '__proto__') {
    Object.defineProperty(map, key, { value, enumerable: true, writable: true, configurable: true });
  } else {
    map[key] = value;
  }
}
