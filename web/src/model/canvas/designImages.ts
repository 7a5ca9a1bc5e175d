// The images and the narration a design refers to.
import { isLowerUuidV4 } from "../documents";
import { canvasImageIds, type CanvasDefinition } from "./definition";

const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
export const IMAGE_SCHEME = "velmar-image:";
const IMAGE_REFERENCE = new RegExp(`${IMAGE_SCHEME}(${UUID})`, "g");
const NARRATION = "data-velmar-narration";
const NARRATION_ATTRIBUTE = /data-velmar-narration\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/gi;

export const NARRATION_NOT_UUID = "Use a generated narration ID in data-velmar-narration.";
export const ONE_NARRATION = "Use one narration recording per Canvas creation; include multiple sections in that recording.";

const distinct = (values: Iterable<string>) => [...new Set(values)];

/** Every element under `root`, template contents included, so nothing inert slips through. */
export function allElements(root: ParentNode): Element[] {
  const found: Element[] = [];
  for (const element of root.querySelectorAll("*")) {
    found.push(element);
    if (element.localName === "template") found.push(...allElements((element as HTMLTemplateElement).content));
  }
  return found;
}

/** The image an `img` element refers to, if any. */
export const imageIdOf = (img: Element): string | null => {
  const src = img.getAttribute("src") ?? "";
  return src.startsWith(IMAGE_SCHEME) ? src.slice(IMAGE_SCHEME.length) : null;
};

/** The parsed page's elements, or null where no HTML parser exists. */
function pageElements(html: string): Element[] | null {
  if (typeof DOMParser === "undefined") return null;
  return allElements(new DOMParser().parseFromString(html, "text/html").body);
}

/**
 * The image id of every image element of the HTML, repeats included: the
 * images its safe page shows, not a reference left in a comment or text.
 */
export function htmlImageReferences(html: string): string[] {
  const elements = pageElements(html);
  if (!elements) return [...html.matchAll(IMAGE_REFERENCE)].map((match) => match[1]!);
  return elements.flatMap((element) => {
    const id = element.localName === "img" ? imageIdOf(element) : null;
    return id !== null && isLowerUuidV4(id) ? [id] : [];
  });
}

/** The image ids the HTML shows, each once, in order. */
export function htmlImageIds(html: string): string[] {
  return distinct(htmlImageReferences(html));
}

/** The narration a page names: none or one UUID; anything else is refused. */
export function narrationIds(html: string): string[] {
  const elements = pageElements(html);
  const values = elements
    ? elements.flatMap((element) => (element.hasAttribute(NARRATION) ? [element.getAttribute(NARRATION)!] : []))
    : [...html.matchAll(NARRATION_ATTRIBUTE)].map((match) => match[1] ?? match[2] ?? match[3] ?? "");
  const ids = distinct(values);
  if (ids.some((id) => !isLowerUuidV4(id))) throw new Error(NARRATION_NOT_UUID);
  if (ids.length > 1) throw new Error(ONE_NARRATION);
  return ids;
}

export function designImageIds(design: { html: string; structured?: CanvasDefinition }): string[] {
  return design.structured ? canvasImageIds(design.structured) : htmlImageIds(design.html);
}
