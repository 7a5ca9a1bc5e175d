// Typed text as web addresses, and the kind and title guessed for a resource.
import type { ResourceType } from "./itemTypes";

const DOMAIN = /^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,}(?::\d{1,5})?(?:[/?#]\S*)?$/i;

function parseWeb(text: string): URL | null {
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.hostname !== "" ? url : null;
  } catch {
    return null;
  }
}

/** An http(s) address in normal form, or null; a bare domain name gets "https://". */
export function normalizeWebAddress(text: string): string | null {
  const trimmed = text.trim();
  if (/^https?:\/\//i.test(trimmed)) return parseWeb(trimmed)?.href ?? null;
  if (!DOMAIN.test(trimmed)) return null;
  return parseWeb(`https://${trimmed}`)?.href ?? null;
}

// Applications: macOS-style bundles, and desktop entries as Linux has them.
const APP_PATH = /\.app(\/|$)/i;
const DESKTOP_ENTRY = /\.desktop$/i;

export function isApplicationPath(path: string): boolean {
  return APP_PATH.test(path.replace(/\/+$/, "/")) || DESKTOP_ENTRY.test(path);
}

export function guessResourceKind(text: string): ResourceType {
  if (normalizeWebAddress(text)) return "website";
  return isApplicationPath(text.trim()) ? "app" : "file";
}

const capitalize = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const lastSegment = (path: string) => path.replace(/\/+$/, "").split("/").pop() ?? "";

/** The application's name: the part before ".app" or ".desktop". */
export function applicationName(path: string): string {
  const bundle = /([^/]+)\.app(?:\/|$)/i.exec(path);
  if (bundle) return bundle[1]!;
  return lastSegment(path).replace(DESKTOP_ENTRY, "");
}

function siteName(host: string): string {
  const bare = host.toLowerCase().replace(/^www\./, "");
  const twoLevel = /\.(co|com|org|net|gov|edu)\.[a-z]{2}$/.exec(bare);
  const name = twoLevel ? bare.slice(0, twoLevel.index) : bare.includes(".") ? bare.slice(0, bare.lastIndexOf(".")) : bare;
  return capitalize(name);
}

function pathWords(pathname: string): string {
  return pathname
    .split("/")
    .filter((segment) => segment !== "")
    .slice(0, 2)
    .map((segment) => {
      let decoded = segment;
      try {
        decoded = decodeURIComponent(segment);
      } catch {
        // a stray "%" stays as typed
      }
      return decoded
        .replace(/\.(html?|php|aspx?)$/i, "")
        .replace(/[-_]/g, " ")
        .split(/\s+/)
        .filter((word) => word !== "")
        .map(capitalize)
        .join(" ");
    })
    .filter((words) => words !== "")
    .join(" ");
}

export function guessResourceTitle(text: string, kind: ResourceType): string {
  if (kind === "app") return applicationName(text.trim());
  if (kind === "file" || kind === "folder") return lastSegment(text.trim());
  const address = normalizeWebAddress(text);
  const url = address ? new URL(address) : null;
  if (!url) return capitalize(text.trim());
  const words = pathWords(url.pathname);
  return words ? `${siteName(url.hostname)} — ${words}` : siteName(url.hostname);
}
