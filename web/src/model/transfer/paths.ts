// Path forms of a transfer: "/" separators, no trailing slash, and the
// archive folder names the roots are stored under.

const DRIVE_ROOT = /^[A-Za-z]:\/$/;

/** Backslashes read as "/"; trailing slashes go, except for "/" and a drive root. */
export function transferPath(path: string): string {
  // Most paths are already in form; the plan asks for every note's more than once.
  if (!path.endsWith("/") && !path.includes("\\")) return path;
  const slashed = path.replace(/\\/g, "/");
  if (slashed === "/" || DRIVE_ROOT.test(slashed)) return slashed;
  const trimmed = slashed.replace(/\/+$/, "");
  return trimmed === "" && slashed.startsWith("/") ? "/" : trimmed;
}

/** The comparison key: the path form, lower-cased for drive and network paths. */
export function transferPathKey(path: string): string {
  const form = transferPath(path);
  return /^[A-Za-z]:/.test(form) || form.startsWith("//") ? form.toLowerCase() : form;
}

export function isInsideOrSame(path: string, root: string): boolean {
  const p = transferPathKey(path);
  const r = transferPathKey(root);
  return p === r || p.startsWith(r.endsWith("/") ? r : `${r}/`);
}

// A segment whose extension is "app" in any case, as the core counts a bundle;
// a hidden folder named ".app" has no extension and is no bundle.
const APP_BUNDLE_SEGMENT = /[^/]\.app(?:\/|$)/i;
export const isAppBundlePath = (path: string): boolean => APP_BUNDLE_SEGMENT.test(transferPath(path));
export const isTransferMarkdown = (path: string): boolean => /\.(md|markdown)$/i.test(path);

const RESERVED = /^(con|prn|aux|nul|clock\$|conin\$|conout\$|com[1-9]|lpt[1-9])$/i;
// Control characters of both ranges (C0 with DEL, and C1), which no archive name may hold.
const UNSAFE_CHARS = /[\u0000-\u001f\u007f-\u009f<>:"/\\|?*]/g;
const UNSAFE_IN_SEGMENT = /[\u0000-\u001f\u007f-\u009f<>:"|?*]/;
const TRAILING_DOTS_AND_SPACES = /[. ]+$/;

export function isReservedDeviceName(name: string): boolean {
  return RESERVED.test(name.split(".")[0] ?? "");
}

/** A root's archive folder name from its last path segment; position counts from 1. */
export function archivePrefixBase(path: string, position: number): string {
  const form = transferPath(path);
  let name = form.slice(form.lastIndexOf("/") + 1).replace(UNSAFE_CHARS, "-").replace(TRAILING_DOTS_AND_SPACES, "");
  if (/^\.+$/.test(name)) name = "";
  name = cutName(name.trim()).replace(TRAILING_DOTS_AND_SPACES, "").trim();
  if (name !== "" && isReservedDeviceName(name)) name = reservedNameSuffixed(name);
  return name === "" ? `Workspace ${position}` : name;
}

/** Archive names hold at most 255 UTF-8 bytes; this leaves room for a "-2"-style suffix. */
const PREFIX_BYTES = 240;

/**
 * At most 120 characters and PREFIX_BYTES bytes, cut between characters,
 * never inside one; trimmed again by the caller, since a cut may end on a dot or space.
 */
function cutName(name: string): string {
  let out = "";
  let bytes = 0;
  for (const char of [...name].slice(0, 120)) {
    bytes += new TextEncoder().encode(char).length;
    if (bytes > PREFIX_BYTES) break;
    out += char;
  }
  return out;
}

/**
 * "-folder" goes after the device name itself, before any dot: "con.notes"
 * suffixed at its end would still begin with the device name.
 */
function reservedNameSuffixed(name: string): string {
  const dot = name.indexOf(".");
  return dot === -1 ? `${name}-folder` : `${name.slice(0, dot)}-folder${name.slice(dot)}`;
}

/** Unique archive prefixes, ignoring case: later ones get "-2", "-3"… */
export function archivePrefixes(paths: readonly string[]): string[] {
  const used = new Set<string>();
  return paths.map((path, i) => {
    const base = archivePrefixBase(path, i + 1);
    let prefix = base;
    for (let n = 2; used.has(prefix.toLowerCase()); n++) prefix = `${base}-${n}`;
    used.add(prefix.toLowerCase());
    return prefix;
  });
}

const utf8 = new TextEncoder();

/** A safe relative archive path, as the manifest check wants it. */
export function isSafeArchivePath(path: string): boolean {
  if (path === "" || path.includes("\0") || path.startsWith("/") || path.includes("\\")) return false;
  return path.split("/").every(
    (segment) =>
      segment !== "" && segment !== "." && segment !== ".." && !UNSAFE_IN_SEGMENT.test(segment) &&
      !/[. ]$/.test(segment) && withinNameBytes(segment) && !isReservedDeviceName(segment),
  );
}

/**
 * At most 255 characters and 255 UTF-8 bytes. A UTF-16 unit is at most
 * three bytes, so the usual short name needs no encoding: a manifest
 * checks thousands of them.
 */
function withinNameBytes(segment: string): boolean {
  if (segment.length <= 85) return true;
  return [...segment].length <= 255 && utf8.encode(segment).length <= 255;
}
