// A design as a self-contained page that can run nothing and fetch nothing:
// a strict security policy, authored scripts, frames, forms and media
// removed, every event handler and address attribute dropped, and its
// images inlined as data URLs.
import { allElements, imageIdOf } from "./designImages";

export const PAGE_POLICY = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src 'none'; form-action 'none'; base-uri 'none'";
export const RENDER_TOO_LARGE = "Canvas render size limit exceeded.";
export const LAZY_IMAGE_STYLE = "img[data-velmar-image][aria-busy=true]{min-height:120px}";
const PAGE_OVERHEAD = 1_024;

const REMOVED_ELEMENTS = new Set(
  [
    "script", "iframe", "object", "embed", "meta", "link", "base", "form", "frameset", "frame", "portal", "audio", "video", "source",
    "track", "animate", "animateMotion", "animateTransform", "set", "foreignObject",
  ].map((name) => name.toLowerCase()),
);
const REMOVED_ATTRIBUTES = new Set(["href", "xlink:href", "action", "formaction", "srcdoc", "target", "ping"]);
const SAFE_IMAGE_DATA = /^data:image\/(?:png|jpeg|webp|gif);base64,[a-z0-9+/]*={0,2}$/i;

export interface PageDesign {
  html: string;
  css: string;
  favoriteImageIds?: readonly string[];
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;
const escapeText = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/**
 * The HTML as a document whose body holds all the design shows. A parser
 * puts leading or head styles into the head, which the page leaves out, so
 * they move to the start of the body to keep the design's look.
 */
function parse(html: string): Document | null {
  if (typeof DOMParser === "undefined") return null;
  const doc = new DOMParser().parseFromString(html, "text/html");
  doc.body.prepend(...doc.head.querySelectorAll("style"));
  return doc;
}

function cleanAttributes(element: Element): void {
  for (const { name, value } of [...element.attributes]) {
    const lower = name.toLowerCase();
    if (lower.startsWith("on") || REMOVED_ATTRIBUTES.has(lower) || (lower === "src" && !SAFE_IMAGE_DATA.test(value.trim()))) {
      element.removeAttribute(name);
    }
  }
}

/**
 * The safe page of a design. `imagesById` holds data URLs by image id;
 * `byteLimit` bounds the whole page.
 */
export function renderDesignPage(design: PageDesign, imagesById: ReadonlyMap<string, string>, byteLimit: number): string {
  const css = design.css.replace(/<\/style/gi, "<\\/style");
  const head = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${PAGE_POLICY}"><style>${css}</style></head><body>`;
  const tail = "</body></html>";
  const doc = parse(design.html);
  if (!doc) return `${head}<pre>${escapeText(design.html)}</pre>${tail}`;

  for (const element of allElements(doc.body)) if (REMOVED_ELEMENTS.has(element.localName.toLowerCase())) element.remove();
  const favorites = new Set(design.favoriteImageIds ?? []);
  for (const box of allElements(doc.body)) {
    if (box.localName !== "input" || box.getAttribute("type")?.toLowerCase() !== "checkbox" || !box.hasAttribute("data-velmar-favorite")) continue;
    if (favorites.has(box.getAttribute("data-velmar-favorite")!)) box.setAttribute("checked", "");
    else box.removeAttribute("checked");
  }

  const images = allElements(doc.body).filter((element) => element.localName === "img" && imageIdOf(element) !== null);
  let size = utf8Length(doc.body.innerHTML);
  for (const img of images) {
    const data = imagesById.get(imageIdOf(img)!);
    if (data !== undefined) size += data.length - (img.getAttribute("src") ?? "").length;
  }
  if (size > byteLimit - utf8Length(css) - PAGE_OVERHEAD) throw new Error(RENDER_TOO_LARGE);

  for (const img of images) {
    const data = imagesById.get(imageIdOf(img)!);
    if (data !== undefined) img.setAttribute("src", data);
  }
  for (const element of allElements(doc.body)) cleanAttributes(element);
  return `${head}${doc.body.innerHTML}${tail}`;
}

/**
 * HTML whose Canvas images are left for the frame's image loader: each
 * referenced image is marked by id and busy; marks the author wrote go.
 */
export function markLazyImages(html: string): string {
  const doc = parse(html);
  if (!doc) return html;
  for (const element of allElements(doc.body)) {
    element.removeAttribute("data-velmar-image");
    if (element.localName !== "img") continue;
    element.removeAttribute("aria-busy");
    const id = imageIdOf(element);
    if (id === null) continue;
    element.setAttribute("data-velmar-image", id);
    element.setAttribute("aria-busy", "true");
  }
  return doc.body.innerHTML;
}
