// @vitest-environment node
import { describe, expect, it } from "vitest";
import { videoExportSize } from "../../../src/model/canvas";
import { CanvasDrafts, canvasContextOf, MAX_CONTEXT_DRAFT_BYTES, newDraft, type CanvasDraft, type ContextInput } from "../../../src/stores/canvas";

const OWNER = "/lib/Trip.md";
const IMAGE = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const DESIGN = "11111111-1111-4111-8111-111111111111";
const SAVED: CanvasDraft = { title: "Poster", html: "<p>saved</p>", css: "", sourcePaths: [OWNER], version: "doc:1" };

describe("Canvas drafts kept while the app runs", () => {
  it("starts a new creation titled after its owner, cut to 200 characters, with the owner as its only source", () => {
    expect(newDraft(OWNER)).toEqual({ title: "Trip", html: "", css: "", sourcePaths: [OWNER] });
    expect(newDraft("/lib/.md").title).toBe("Untitled");
    expect(newDraft(`/lib/${"a".repeat(250)}.markdown`).title).toHaveLength(200);
  });

  it("keeps an edited creation's draft per owner and creation, and drops one edited back to its saved text", () => {
    const drafts = new CanvasDrafts();
    drafts.set(OWNER, DESIGN, { ...SAVED, html: "<p>edited</p>" }, SAVED);
    drafts.set("/lib/Other.md", DESIGN, { ...SAVED, html: "<p>other</p>" }, SAVED);
    expect(drafts.get(OWNER, DESIGN)?.html).toBe("<p>edited</p>");
    expect(drafts.get(OWNER, null)).toBeUndefined();
    // Switching away and back finds the edit still there.
    expect(drafts.get("/lib/Other.md", DESIGN)?.html).toBe("<p>other</p>");
    drafts.set(OWNER, DESIGN, { ...SAVED }, SAVED);
    expect(drafts.get(OWNER, DESIGN)).toBeUndefined();
  });

  it("drops a new creation's draft once it is back at its fresh start", () => {
    const drafts = new CanvasDrafts();
    drafts.set(OWNER, null, { ...newDraft(OWNER), html: "<p>hi</p>" });
    expect(drafts.get(OWNER, null)?.html).toBe("<p>hi</p>");
    drafts.set(OWNER, null, newDraft(OWNER));
    expect(drafts.get(OWNER, null)).toBeUndefined();
  });

  it("keeps the owner first, each source once, and at most twenty", () => {
    const drafts = new CanvasDrafts();
    const others = Array.from({ length: 25 }, (_, i) => `/lib/doc${i}.md`);
    drafts.set(OWNER, null, { ...newDraft(OWNER), sourcePaths: [others[0]!, OWNER, others[0]!, ...others] });
    const kept = drafts.get(OWNER, null)!.sourcePaths;
    expect(kept[0]).toBe(OWNER);
    expect(kept).toHaveLength(20);
    expect(new Set(kept).size).toBe(20);
  });

  it("remembers the last selection per owner and handles each selection request once", () => {
    const drafts = new CanvasDrafts();
    expect(drafts.selected(OWNER)).toBeUndefined();
    drafts.select(OWNER, null);
    expect(drafts.selected(OWNER)).toBeNull();
    expect([drafts.takeRequest(OWNER, 1), drafts.takeRequest(OWNER, 1), drafts.takeRequest(OWNER, 2)]).toEqual([true, false, true]);
  });
});

describe("the canvas context handed to AI chat", () => {
  const base = (over: Partial<ContextInput>): ContextInput => ({ ownerPath: OWNER, artwork: null, saved: null, imageIds: [], draft: newDraft(OWNER), hasUnsavedChanges: false, ...over });

  it.each([
    ["nothing for a blank new draft", base({}), null],
    [
      "an artwork preview of this owner",
      base({ artwork: { ownerPath: OWNER, title: "Sky", path: "/lib/Trip/Images/x.png", imageId: IMAGE, html: "" } }),
      { kind: "image", ownerPath: OWNER, title: "Sky", path: "/lib/Trip/Images/x.png", imageId: IMAGE },
    ],
    [
      "a saved creation without its unchanged text",
      base({ saved: { path: "/lib/Trip/Designs/d.md", designId: DESIGN, version: "doc:3" }, draft: SAVED, imageIds: [IMAGE] }),
      { kind: "design", ownerPath: OWNER, title: "Poster", path: "/lib/Trip/Designs/d.md", designId: DESIGN, expectedVersion: "doc:3", imageIds: [IMAGE], hasUnsavedChanges: false },
    ],
    [
      "an unsaved draft with its text",
      base({ draft: { ...newDraft(OWNER), html: "<p>x</p>" }, hasUnsavedChanges: true }),
      { kind: "draft", ownerPath: OWNER, title: "Trip", imageIds: [], hasUnsavedChanges: true, draft: { html: "<p>x</p>", css: "", sourcePaths: [OWNER] } },
    ],
  ])("gives %s", (_, input, expected) => {
    expect(canvasContextOf(input)).toEqual(expected);
  });

  it("leaves out a draft whose JSON passes 24,576 bytes, but says it is unsaved", () => {
    const overhead = JSON.stringify({ html: "", css: "", sourcePaths: [OWNER] }).length;
    const fits = { ...newDraft(OWNER), html: "x".repeat(MAX_CONTEXT_DRAFT_BYTES - overhead) };
    expect(canvasContextOf(base({ draft: fits, hasUnsavedChanges: true }))).toHaveProperty("draft");
    // One byte more, as a two-byte character replacing a one-byte one.
    const over = canvasContextOf(base({ draft: { ...fits, html: `é${fits.html.slice(1)}` }, hasUnsavedChanges: true }));
    expect(over).not.toHaveProperty("draft");
    expect(over).toHaveProperty("hasUnsavedChanges", true);
  });
});

describe("video export sizes", () => {
  it.each([
    ["1080p from a 900 by 600 preview", { width: 900, height: 600 }, 1080, { width: 900, height: 600, outputWidth: 1620, outputHeight: 1080 }],
    ["the preview size sends no output size", { width: 901, height: 599 }, "preview", { width: 902, height: 600 }],
    ["an unknown area renders at 1280 by 720", null, 720, { width: 1280, height: 720, outputWidth: 1280, outputHeight: 720 }],
    ["a tiny area is raised to 320 by 240", { width: 100, height: 50 }, "preview", { width: 320, height: 240 }],
    ["the longer side never passes 1920", { width: 2400, height: 600 }, 1080, { width: 1920, height: 600, outputWidth: 1920, outputHeight: 600 }],
  ] as const)("%s", (_, area, size, expected) => {
    expect(videoExportSize(area, size)).toEqual(expected);
  });
});
