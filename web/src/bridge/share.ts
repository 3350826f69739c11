/**
 * The platform's share sheet (Web Share), as far as the page uses it. A share the user cancels
 * or the platform refuses is not an error for the page: the calls resolve to false then.
 */

interface ShareNavigator {
  share?: (data: ShareData) => Promise<void>;
  canShare?: (data: ShareData) => boolean;
}

function sharer(): ShareNavigator | null {
  const nav = globalThis.navigator as ShareNavigator | undefined;
  return nav && typeof nav.share === 'function' ? nav : null;
}

/** True when the share sheet takes this file. */
export function canShareFile(file: File): boolean {
  const nav = sharer();
  try {
    return !!nav && typeof nav.canShare === 'function' && nav.canShare({ files: [file] });
  } catch {
    return false;
  }
}

/** True when there is a share sheet at all. */
export function canShareText(): boolean {
  return sharer() !== null;
}

/** Opens the share sheet; resolves to whether the user went through with it. */
export async function openShareSheet(data: ShareData): Promise<boolean> {
  const nav = sharer();
  if (!nav?.share) return false;
  try {
    await nav.share(data);
    return true;
  } catch {
    return false;
  }
}
