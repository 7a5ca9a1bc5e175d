// The frame's image loader run in a page of its own: what it asks the parent
// for, and what it takes from the answers.
import { afterEach, describe, expect, it, vi } from "vitest";

import { IMAGE_FAILED, IMAGE_LOADING, frameImageLoader } from "../../../src/model/canvas";
import { IMAGE_A } from "./fixtures";

const CHANNEL = "0123456789abcdef0123456789abcdef";
const PNG = "data:image/png;base64,iVBORw0KGgo=";
let iframe: HTMLIFrameElement;

/** A frame of this page running the loader; what it posts to its parent is recorded. */
function frame() {
  iframe = document.createElement("iframe");
  document.body.append(iframe);
  const win = iframe.contentWindow as Window & typeof globalThis & { eval(code: string): unknown };
  const sent: unknown[] = [];
  vi.spyOn(win.parent, "postMessage").mockImplementation(((message: unknown) => void sent.push(message)) as never);
  win.ResizeObserver = class { observe() {} disconnect() {} unobserve() {} } as never;
  win.document.body.innerHTML = `<img data-velmar-image="${IMAGE_A}" alt="Hero">`;
  win.eval(frameImageLoader(CHANNEL));
  const answer = (data: Record<string, unknown>) =>
    win.dispatchEvent(new win.MessageEvent("message", { data: { channel: CHANNEL, type: "canvas-image-result", imageId: IMAGE_A, full: false, ...data }, source: win.parent }));
  return { img: win.document.querySelector("img")!, sent, answer };
}

afterEach(() => iframe.remove());

describe("the frame's image loader", () => {
  it("asks once for a visible image and shows a safe answer on its channel", () => {
    const { img, sent, answer } = frame();
    expect(img.alt).toBe(IMAGE_LOADING);
    expect(sent).toEqual([{ type: "canvas-image", channel: CHANNEL, imageId: IMAGE_A, full: false }]);
    answer({ channel: "f".repeat(32), data: PNG });
    answer({ data: "data:image/svg+xml;base64,PHN2Zz4=" });
    expect(img.getAttribute("src")).toBeNull();
    answer({ data: PNG });
    expect(img.getAttribute("src")).toBe(PNG);
    expect(img.alt).toBe("Hero");
  });

  it("shows a failure and asks again on a click", () => {
    const { img, sent, answer } = frame();
    answer({});
    expect([img.alt, img.title]).toEqual([IMAGE_FAILED, IMAGE_FAILED]);
    img.click();
    expect(sent).toHaveLength(2);
    expect(img.alt).toBe(IMAGE_LOADING);
  });
});
