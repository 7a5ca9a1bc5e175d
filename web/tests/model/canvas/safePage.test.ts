// The safe page a design renders to, read back with the browser's own parser.
import { describe, expect, it } from "vitest";

import { NARRATION_NOT_UUID, PAGE_POLICY, RENDER_TOO_LARGE, htmlImageIds, htmlImageReferences, markLazyImages, narrationIds, renderDesignPage } from "../../../src/model/canvas";
import { IMAGE_A, IMAGE_B } from "./fixtures";

const PNG = "data:image/png;base64,iVBORw0KGgo=";
const render = (html: string, css = "", favoriteImageIds: string[] = [], images = new Map<string, string>(), limit = 1_000_000) =>
  renderDesignPage({ html, css, favoriteImageIds }, images, limit);
const parsed = (page: string) => new DOMParser().parseFromString(page, "text/html");

describe("the safe page", () => {
  it("carries the strict policy and the design's style in its head", () => {
    const doc = parsed(render("<p>Hi</p>", "p{color:red}"));
    expect(doc.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute("content")).toBe(PAGE_POLICY);
    expect(doc.head.querySelector("style")!.textContent).toBe("p{color:red}");
    expect(doc.body.innerHTML).toBe("<p>Hi</p>");
  });

  it("removes handlers, script addresses, frames, forms, media and SVG animation, inside templates too", () => {
    const page = render(
      `<button onclick="steal()">Go</button><a href="javascript:steal()" target="_blank" ping="/p">link</a><iframe srcdoc="<script>x</script>"></iframe>` +
        `<script>steal()</script><form action="/x"><input formaction="/y"></form><video src="a.mp4"></video>` +
        `<svg><animate attributeName="href"></animate><foreignObject><p>in</p></foreignObject><a xlink:href="javascript:x">s</a></svg>` +
        `<template><img src="x" onerror="steal()"><script>t()</script></template><img src="https://example.com/a.png" onload="x()">`,
    );
    expect(page).not.toMatch(/onclick|onerror|onload|javascript:|<iframe|<script|<form|<video|<animate|foreignObject|href|formaction|ping|https:|target=/i);
    expect(parsed(page).body.textContent).toContain("Go");
  });

  it("keeps a closing style tag in the CSS from ending the style element, whatever its case", () => {
    const doc = parsed(render("<p>x</p>", "p{}</STYLE><script>steal()</script><style>"));
    expect(doc.querySelectorAll("script")).toHaveLength(0);
    expect(doc.head.querySelectorAll("style")).toHaveLength(1);
  });

  it.each([
    ["a style element first", `<style>p{color:red}</style><p>x</p>`],
    ["a whole document", `<!doctype html><html><head><title>T</title><style>p{color:red}</style><script>x()</script></head><body><p>x</p></body></html>`],
  ])("keeps the author's styles of %s, which a parser puts in the head", (_, html) => {
    for (const body of [render(html), render(markLazyImages(html))].map((page) => parsed(page).body)) {
      expect([...body.querySelectorAll("style")].map((style) => style.textContent)).toEqual(["p{color:red}"]);
      expect(body.querySelectorAll("p")).toHaveLength(1);
      expect(body.querySelector("script, title")).toBeNull();
    }
  });

  it("ticks exactly the favourite checkboxes of favourite images", () => {
    const doc = parsed(
      render(`<input type="checkbox" data-velmar-favorite="${IMAGE_A}"><input type="checkbox" checked data-velmar-favorite="${IMAGE_B}">`, "", [IMAGE_A]),
    );
    const boxes = [...doc.querySelectorAll("input")];
    expect(boxes.map((box) => box.hasAttribute("checked"))).toEqual([true, false]);
  });

  it("inlines supplied images and drops references it has no data for", () => {
    const doc = parsed(render(`<img src="velmar-image:${IMAGE_A}"><img src="velmar-image:${IMAGE_B}">`, "", [], new Map([[IMAGE_A, PNG]])));
    const [first, second] = [...doc.querySelectorAll("img")];
    expect(first!.getAttribute("src")).toBe(PNG);
    expect(second!.hasAttribute("src")).toBe(false);
  });

  it("counts inlined images, the style and the page overhead against the limit", () => {
    const html = `<img src="velmar-image:${IMAGE_A}">`;
    const image = `data:image/png;base64,${"A".repeat(4_000)}`;
    const bodyBytes = html.length - `velmar-image:${IMAGE_A}`.length + image.length;
    const css = "p{}";
    const fits = bodyBytes + css.length + 1_024;
    expect(() => render(html, css, [], new Map([[IMAGE_A, image]]), fits)).not.toThrow();
    expect(() => render(html, css, [], new Map([[IMAGE_A, image]]), fits - 1)).toThrow(RENDER_TOO_LARGE);
  });

  it("marks referenced images for the frame's loader and drops marks the author wrote", () => {
    const html = markLazyImages(`<img src="velmar-image:${IMAGE_A}"><img data-velmar-image="${IMAGE_B}" src="x.png"><p data-velmar-image="z">p</p>`);
    const doc = parsed(html);
    const marked = [...doc.querySelectorAll("[data-velmar-image]")];
    expect(marked.map((element) => [element.getAttribute("data-velmar-image"), element.getAttribute("aria-busy")])).toEqual([[IMAGE_A, "true"]]);
  });
});

describe("the images a page shows", () => {
  it.each([
    ["an image element, repeated", `<img src="velmar-image:${IMAGE_A}"><p><img src="velmar-image:${IMAGE_A}"></p>`, [IMAGE_A, IMAGE_A]],
    ["an image inside a template", `<p>x</p><template><img src="velmar-image:${IMAGE_B}"></template>`, [IMAGE_B]],
    ["an image left in a comment", `<!-- <img src="velmar-image:${IMAGE_A}"> --><img src="velmar-image:${IMAGE_B}">`, [IMAGE_B]],
    ["a reference written as text", `<p>Embed velmar-image:${IMAGE_A} as an image.</p>`, []],
    ["a reference on another element", `<a title="velmar-image:${IMAGE_A}">x</a><div data-src="velmar-image:${IMAGE_B}"></div>`, []],
    ["a reference in a removed script", `<script>show("velmar-image:${IMAGE_A}")</script>`, []],
  ])("counts %s as the page inlines it", (_, html, references) => {
    expect(htmlImageReferences(html)).toEqual(references);
    expect(htmlImageIds(html)).toEqual([...new Set(references)]);
    // Every counted image is one the safe page fills in, and no other.
    const images = new Map([[IMAGE_A, PNG], [IMAGE_B, PNG]]);
    const inlined = render(html, "", [], images).split(PNG).length - 1;
    expect(inlined).toBe(references.length);
  });
});

describe("the narration a page names", () => {
  const AUDIO = "99999999-9999-4999-8999-999999999999";
  it.each([
    ["an element's attribute", `<section data-velmar-narration="${AUDIO}"><p>x</p></section>`, [AUDIO]],
    ["an attribute left in a comment", `<!-- <div data-velmar-narration="intro"></div> --><p>x</p>`, []],
    ["the attribute written as text", `<p>Mark a section with data-velmar-narration="ID".</p>`, []],
  ])("finds %s", (_, html, ids) => {
    expect(narrationIds(html)).toEqual(ids);
  });

  it("refuses an attribute without a value", () => {
    expect(() => narrationIds(`<section data-velmar-narration><p>x</p></section>`)).toThrow(NARRATION_NOT_UUID);
  });
});
