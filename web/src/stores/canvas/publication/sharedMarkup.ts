// The markup a publication carries, parsed and rewritten: its images pointed
// at the publication's own numbered images, and, for an HTML creation,
// stripped of what only the application uses.
import { IMAGE_SCHEME } from "../../../model/canvas";

export const PUBLIC_IMAGE_SCHEME = "velmar-public-image:";
export const publicImageName = (index: number) => `image-${index + 1}`;

export function parseMarkup(html: string): Document {
  if (typeof DOMParser === "undefined") throw new Error("Canvas sharing needs the page's HTML parser.");
  return new DOMParser().parseFromString(html, "text/html");
}

const images = (doc: Document) => [...doc.body.querySelectorAll("img")];

/** Every distinct image source, in order of appearance. */
export function imageSources(doc: Document): string[] {
  return [...new Set(images(doc).map((img) => img.getAttribute("src") ?? "").filter((src) => src !== ""))];
}

/** Points each `img` showing one of `sources` at that source's numbered public image. */
export function pointAtPublicImages(doc: Document, sources: readonly string[]): void {
  const index = new Map(sources.map((source, at) => [source, at]));
  for (const img of images(doc)) {
    const at = index.get(img.getAttribute("src") ?? "");
    if (at !== undefined) img.setAttribute("src", `${PUBLIC_IMAGE_SCHEME}${publicImageName(at)}`);
  }
}

export const canvasImageSource = (imageId: string) => `${IMAGE_SCHEME}${imageId}`;

/** Comments, the application's own `data-velmar-` attributes and live inputs have no place in a publication. */
export function stripForSharing(doc: Document): void {
  const walker = doc.createTreeWalker(doc.documentElement, NodeFilter.SHOW_COMMENT);
  const comments: Node[] = [];
  while (walker.nextNode()) comments.push(walker.currentNode);
  for (const comment of comments) comment.parentNode?.removeChild(comment);
  for (const element of doc.querySelectorAll("*")) {
    for (const name of element.getAttributeNames()) if (name.startsWith("data-velmar-")) element.removeAttribute(name);
    if (element.localName === "input") element.setAttribute("disabled", "");
  }
}

/** Each public image source replaced by its data URL; a source without a matching image loses its `src`. */
export function inlinePublicImages(doc: Document, dataUrls: ReadonlyMap<string, string>): void {
  for (const img of images(doc)) {
    const src = img.getAttribute("src") ?? "";
    if (!src.startsWith(PUBLIC_IMAGE_SCHEME)) continue;
    const data = dataUrls.get(src.slice(PUBLIC_IMAGE_SCHEME.length));
    if (data === undefined) img.removeAttribute("src");
    else img.setAttribute("src", data);
  }
}
