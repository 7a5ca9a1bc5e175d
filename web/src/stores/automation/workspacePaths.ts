// Which paths a tool may name: absolute, plain POSIX paths without hidden or
// empty segments, so "/a/./b", "/a/../b" and "/a/.git/x" never reach the store.

export const PATH_LIMIT = 4_096;
const MARKDOWN = /\.(md|markdown)$/i;

function plainSegments(path: string): boolean {
  return path.slice(1).split("/").every((segment) => segment !== "" && !segment.startsWith("."));
}

function basicallyAcceptable(path: string): boolean {
  return path.startsWith("/") && path.length <= PATH_LIMIT && !path.includes("\0") && !path.includes("\\");
}

/** The document path itself when acceptable, else null. */
export function acceptableDocumentPath(path: unknown): string | null {
  if (typeof path !== "string" || !basicallyAcceptable(path) || !MARKDOWN.test(path)) return null;
  return plainSegments(path) ? path : null;
}

/** The folder path without trailing slashes ("/" stays) when acceptable, else null. */
export function acceptableFolderPath(path: unknown): string | null {
  if (typeof path !== "string" || !basicallyAcceptable(path)) return null;
  const trimmed = path.replace(/\/+$/, "");
  if (trimmed === "") return "/";
  return plainSegments(trimmed) ? trimmed : null;
}

/** True when `path` is `root` or lies beneath it; the root "/" covers everything. */
export function isInside(path: string, root: string): boolean {
  if (root === "/") return true;
  return path === root || path.startsWith(`${root}/`);
}

export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
