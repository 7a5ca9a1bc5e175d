// The document a preview frame shows. A page that needs no motion,
// favourites, narration clock or lazy images stays the plain safe page in a
// frame that may run nothing; otherwise the page gains one script of the
// application's own, loaded from the app and allowed by a nonce equal to the
// frame's channel.
import { FRAME_CONTROLLER_PATH } from "./frameControllers";
import { checkPlaybackChannel } from "./playbackChannel";
import { PAGE_POLICY } from "./safePage";

export const FAVORITE_BOX = 'input[type="checkbox"][data-velmar-favorite]';

export interface FrameDocumentOptions {
  /** The favourites to mark, or null when this preview does not handle favourites. */
  favoriteImageIds: readonly string[] | null;
  /** Whether a narration clock drives the animations. */
  clocked: boolean;
  lazyImages: boolean;
}

const KEYFRAMES = /@(?:-webkit-)?keyframes\b/i;

/** The frame document with its controller, or null when the preview needs no script. */
export function canvasFrameDocument(previewHtml: string, channel: string, options: FrameDocumentOptions): string | null {
  checkPlaybackChannel(channel);
  if (typeof DOMParser === "undefined") return null;
  const doc = new DOMParser().parseFromString(previewHtml, "text/html");
  const css = [...doc.querySelectorAll("style")].map((style) => style.textContent ?? "").join("\n");
  const body = doc.body;
  // The page is already the safe page; scripts of any other origin still never reach the frame.
  for (const script of body.querySelectorAll("script")) script.remove();
  const boxes = [...body.querySelectorAll(FAVORITE_BOX)];
  const favorites = options.favoriteImageIds !== null && boxes.length > 0 ? new Set(options.favoriteImageIds) : null;
  if (!KEYFRAMES.test(css) && favorites === null && !options.clocked && !options.lazyImages) return null;

  if (favorites) {
    for (const box of boxes) {
      if (favorites.has(box.getAttribute("data-velmar-favorite") ?? "")) box.setAttribute("checked", "");
      else box.removeAttribute("checked");
    }
  }
  const policy = PAGE_POLICY.replace("default-src 'none';", `default-src 'none'; script-src 'nonce-${channel}';`);
  const style = css.replace(/<\/style/gi, "<\\/style");
  return `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${policy}"><style>${style}</style></head><body>${body.innerHTML}<script nonce="${channel}" src="${FRAME_CONTROLLER_PATH}" data-clocked="${options.clocked}" data-favorites="${favorites !== null}" data-lazy="${options.lazyImages}"></script></body></html>`;
}
