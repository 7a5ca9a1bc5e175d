// The frame document: the plain safe page when nothing needs a script, else
// the page with one nonce'd script of the application's own.
import { describe, expect, it } from "vitest";
import { canvasFrameDocument, FRAME_CONTROLLER_PATH, INVALID_CHANNEL, makePlaybackChannel, renderDesignPage, type FrameDocumentOptions } from "../../../src/model/canvas";
import { IMAGE_A } from "./fixtures";

const CHANNEL = "0123456789abcdef0123456789abcdef";
const plain: FrameDocumentOptions = { favoriteImageIds: null, clocked: false, lazyImages: false };
const page = (html: string, css = "") => renderDesignPage({ html, css }, new Map(), 1 << 20);
const box = `<input type="checkbox" data-velmar-favorite="${IMAGE_A}">`;
const parsed = (text: string) => new DOMParser().parseFromString(text, "text/html");

describe("the preview frame's document", () => {
  it.each([
    ["a page without motion, favourites, clock or lazy images", page("<p>Hi</p>", "p{color:red}"), plain],
    ["favourite boxes while favourites are not handled", page(box), plain],
    ["handled favourites without any box", page("<p>Hi</p>"), { ...plain, favoriteImageIds: [IMAGE_A] }],
  ])("needs no script for %s", (_, html, options) => {
    expect(canvasFrameDocument(html, CHANNEL, options)).toBeNull();
  });

  it.each([
    ["keyframes", page("<p>Hi</p>", "@keyframes spin{to{rotate:1turn}}"), plain],
    ["prefixed keyframes", page("<p>Hi</p>", "@-webkit-keyframes spin{to{opacity:0}}"), plain],
    ["handled favourites", page(box), { ...plain, favoriteImageIds: [IMAGE_A] }],
    ["a narration clock", page("<p>Hi</p>"), { ...plain, clocked: true }],
    ["lazy images", page("<p>Hi</p>"), { ...plain, lazyImages: true }],
  ])("adds the app's controller script for %s, allowed only by the channel's nonce", (_, html, options) => {
    const text = canvasFrameDocument(html, CHANNEL, options)!;
    const doc = parsed(text);
    const policy = doc.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute("content")!;
    expect(policy.startsWith(`default-src 'none'; script-src 'nonce-${CHANNEL}'; style-src 'unsafe-inline'; img-src data:`)).toBe(true);
    const scripts = [...doc.querySelectorAll("script")];
    expect(scripts).toHaveLength(1);
    expect(scripts[0]!.getAttribute("nonce")).toBe(CHANNEL);
    // Loaded from the app, never inline: the window's policy refuses inline scripts in the frame.
    expect(scripts[0]!.getAttribute("src")).toBe(FRAME_CONTROLLER_PATH);
    expect(scripts[0]!.textContent).toBe("");
    expect(doc.body.lastElementChild).toBe(scripts[0]);
  });

  it("marks favourites, keeps the styles and drops any script that reached the page", () => {
    const html = `<style>b{color:red}</style>${box}<script>alert(1)</script>`;
    const doc = parsed(canvasFrameDocument(html, CHANNEL, { ...plain, favoriteImageIds: [IMAGE_A] })!);
    expect(doc.querySelector("input")!.hasAttribute("checked")).toBe(true);
    expect(doc.head.querySelector("style")!.textContent).toContain("b{color:red}");
    expect([...doc.querySelectorAll("script")].map((script) => script.getAttribute("nonce"))).toEqual([CHANNEL]);
  });

  it("makes channels of 32 lower-case hex characters and refuses any other", () => {
    expect(makePlaybackChannel()).toMatch(/^[0-9a-f]{32}$/);
    expect(makePlaybackChannel(() => new Uint8Array(16).fill(0xab))).toBe("ab".repeat(16));
    expect(() => canvasFrameDocument(page("<p>x</p>"), "ABCDEF0123456789ABCDEF0123456789", plain)).toThrow(INVALID_CHANNEL);
  });
});
