// The portable canvas file: one HTML page that plays a declassified canvas
// in any browser. Its only script is the player, allowed by a nonce made for
// this file; its only images are the data URLs it carries.
import { canvasImageIds, parseCanvasDefinition } from "../definition";
import type { CanvasDefinition } from "../types";
import { walkthroughRuntime } from "../walkthroughRuntime";
import { mountPortableCanvas } from "./mountPortableCanvas";
import { PORTABLE_STYLE } from "./portableStyle";

const NONCE = /^[0-9a-f]{32}$/;
const IMAGE_URL = /^data:image\/(?:png|jpeg|webp);base64,([A-Za-z0-9+/]*={0,2})$/;

/** A data URL of one of the image types, carrying some whole base64 text. */
function isImageDataUrl(url: string): boolean {
  const data = IMAGE_URL.exec(url)?.[1];
  return data !== undefined && data.length > 0 && data.length % 4 === 0;
}

/** 16 random bytes as lower-case hex. */
export function portableNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

const escapeTitle = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** JSON that cannot end the script element it sits in. */
export const scriptSafeJson = (value: unknown) =>
  JSON.stringify(value).replace(/</g, "\\u003c").replace(/>/g, "\\u003e").replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");

/** The player: the walkthrough runtime and the page drawing, from their own source. */
export function portableRuntimeScript(): string {
  const script = `(()=>{const runtime=(${walkthroughRuntime.toString()})();const mount=(${mountPortableCanvas.toString()});`
    + "globalThis.velmarMountCanvas=(definition,images,root)=>mount(definition,images,root,runtime);})();";
  if (/<\/script|<!--/i.test(script)) throw new Error("The portable player cannot be embedded in a page.");
  return script;
}

export function portableCanvasHtml(definition: CanvasDefinition, images: Record<string, string>, nonce: string): string {
  if (typeof nonce !== "string" || !NONCE.test(nonce)) throw new Error("Invalid Canvas playback nonce.");
  const checked = parseCanvasDefinition(definition);
  if (checked.recording !== undefined) throw new Error("Portable playback accepts only the declassified script, without managed recordings.");
  const used = canvasImageIds(checked);
  const supplied = Object.keys(images);
  if (used.some((id) => !Object.hasOwn(images, id) || !isImageDataUrl(images[id]!)) || supplied.some((id) => !used.includes(id))) {
    throw new Error("Portable Canvas images do not match the reviewed definition.");
  }
  const imageMap = Object.fromEntries(used.map((id) => [id, images[id]!]));
  return '<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">'
    + `<title>${escapeTitle(checked.title)}</title>`
    + `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'nonce-${nonce}'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'">`
    + `<style>${PORTABLE_STYLE}</style></head><body><main id="canvas-root"></main><noscript>Enable JavaScript to use this interactive Canvas.</noscript>`
    + `<script nonce="${nonce}">${portableRuntimeScript()}`
    + `globalThis.velmarMountCanvas(${scriptSafeJson(checked)},${scriptSafeJson(imageMap)},document.getElementById('canvas-root'));</script></body></html>`;
}
