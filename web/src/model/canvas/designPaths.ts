// A design's size limits and the paths it may name: what the frame checks of
// a Canvas resource without the design records' checks and schemas.
export const MAX_DESIGN_TITLE = 200;
export const MAX_DESIGN_HTML = 200_000;
export const MAX_DESIGN_CSS = 50_000;
export const MAX_SOURCE_PATHS = 20;
export const MAX_SOURCE_PATH = 4_096;

// Control characters, which no path the user picked contains.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

/** An absolute path without tricks: no backslash, control character, empty or hidden segment. */
export function isSafeAbsolutePath(path: unknown): path is string {
  if (typeof path !== "string" || path.length > MAX_SOURCE_PATH || !path.startsWith("/")) return false;
  if (path.includes("\\") || CONTROL.test(path)) return false;
  return path.slice(1).split("/").every((segment) => segment !== "" && !segment.startsWith("."));
}
