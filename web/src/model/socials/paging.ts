// How Zernio's list replies say whether another page follows, and how a page
// is told apart from the ones before it, so that a service repeating itself
// stops a load instead of looping.

export const PAGE_LIMIT = 100;
export const MAX_PAGES = 100;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const count = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

function paginationOf(reply: unknown): Record<string, unknown> {
  if (!isRecord(reply)) return {};
  if (isRecord(reply.pagination)) return reply.pagination;
  if (isRecord(reply.meta)) return isRecord(reply.meta.pagination) ? reply.meta.pagination : reply.meta;
  return reply;
}

/** Whether a page follows page `page`, once `collected` items are held and this page brought `pageLength`. */
export function hasMorePages(reply: unknown, page: number, collected: number, pageLength: number): boolean {
  const pagination = paginationOf(reply);
  const pages = count(pagination.totalPages) ?? count(pagination.pages) ?? count(pagination.pageCount);
  if (pages !== undefined) return page < pages;
  const total = count(pagination.total) ?? count(pagination.totalCount);
  if (total !== undefined) return collected < total;
  const next = pagination.hasNextPage ?? pagination.hasNext;
  if (typeof next === "boolean") return next;
  return pageLength >= PAGE_LIMIT;
}

/** The items of a list reply: the reply itself or its `key` or `data` member. */
export function pageItems(reply: unknown, key: string): unknown[] | null {
  if (Array.isArray(reply)) return reply;
  if (!isRecord(reply)) return null;
  const list = reply[key] ?? reply.data;
  return Array.isArray(list) ? list : null;
}

/** What identifies a page: its items' ids, or a digest of the page when some item has none. */
export async function pageIdentity(items: readonly unknown[], idOf: (item: unknown) => string | undefined, sha256: (text: string) => Promise<string>): Promise<string> {
  const ids = items.map(idOf);
  if (ids.every((id): id is string => id !== undefined)) return `ids:${JSON.stringify(ids)}`;
  return `sha256:${await sha256(JSON.stringify(items))}`;
}
