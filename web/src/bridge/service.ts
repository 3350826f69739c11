import { hostServiceBase } from './host';

/**
 * Requests to the maker's service. Every call is optional: a failure answers `undefined` and
 * never throws, so no view waits on the service for longer than the time limit below.
 *
 * The base URL is a build setting:
 * - inside the desktop host, the address the host's build hands the page (its
 *   `ORLUNE_SERVICE_BASE`), when it names one; it comes before the settings below.
 * - `VITE_SERVICE_BASE`: scheme and host every "/api/" path is appended to. Empty means
 *   "same origin" when the page is served over http(s).
 * - `VITE_LOCAL_SERVICE_BASE` (default "http://127.0.0.1:8787"): used when the first is empty
 *   and the page does not come from an http(s) origin, that is inside the desktop host, whose
 *   page origin is "orlune://app"; it reaches the local service that `make run` starts.
 */

export const PRODUCT = 'orlune';
export const LOCAL_SERVICE_DEFAULT = 'http://127.0.0.1:8787';

/** How long one request may take before it counts as failed. */
const REQUEST_TIMEOUT_MS = 20_000;

const trimSlashes = (url: string): string => url.trim().replace(/\/+$/, '');

/**
 * The base URL for a page origin's protocol. resolveServiceBase("", "", "https:") → "" (same
 * origin); resolveServiceBase("", "", "orlune:") → "http://127.0.0.1:8787";
 * resolveServiceBase("https://api.example/", "", "orlune:") → "https://api.example".
 */
export function resolveServiceBase(
  configured: string | undefined,
  localFallback: string | undefined,
  protocol: string,
): string {
  const base = trimSlashes(configured ?? '');
  if (base) return base;
  if (protocol === 'http:' || protocol === 'https:') return '';
  return trimSlashes(localFallback ?? '') || LOCAL_SERVICE_DEFAULT;
}

export function serviceBase(): string {
  const env = import.meta.env as Record<string, string | undefined>;
  return resolveServiceBase(
    hostServiceBase() || env.VITE_SERVICE_BASE,
    env.VITE_LOCAL_SERVICE_BASE,
    globalThis.location?.protocol ?? '',
  );
}

/** The full address of a service path such as "/api/recipes?product=orlune". */
export function serviceUrl(path: string): string {
  return serviceBase() + path;
}

/**
 * GET a service path with the product header (unless told not to; plus any extra headers) and parse the answer
 * as JSON. The HTTP status is not judged here: the caller judges the parsed body. A network
 * failure, a time-out or a body that is not JSON gives `undefined`.
 */
export async function getServiceJson(
  path: string,
  headers: Record<string, string> = {},
  { productHeader = true }: { productHeader?: boolean } = {},
): Promise<unknown> {
  const controller = typeof AbortController === 'function' ? new AbortController() : null;
  const timer = controller ? setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS) : null;
  try {
    const response = await fetch(serviceUrl(path), {
      method: 'GET',
      headers: productHeader ? { 'X-Product': PRODUCT, ...headers } : headers,
      signal: controller?.signal,
    });
    const text = await response.text();
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  } finally {
    if (timer !== null) clearTimeout(timer);
  }
}
