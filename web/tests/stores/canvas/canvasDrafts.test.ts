// @vitest-environment node
import { describe, expect, it } from "vitest";
import { CanvasDrafts, canvasContextOf, MAX_CONTEXT_DRAFT_BYTES, newDraft } from "../../../src/stores/canvas";
import { previewDocument } from "../../../src/views/canvas/previewDocument";

const OWNER = "/lib/Trip.md";
const IMAGE = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

describe("Canvas drafts and the context handed to AI chat", () => {
  it("gives nothing for a blank draft and the whole draft with its images otherwise", () => {
    expect(newDraft(OWNER)).toEqual({ title: "Trip", html: "", css: "", sourcePaths: [OWNER] });
    expect(canvasContextOf(OWNER, newDraft(OWNER))).toBeNull();
    const html = `<img src="velmar-image:${IMAGE}"><img src="velmar-image:${IMAGE}"><img src="velmar-image:NOT-AN-ID">`;
    expect(canvasContextOf(OWNER, { ...newDraft(OWNER), html, css: "img{width:1px}" })).toEqual({
      kind: "draft",
      ownerPath: OWNER,
      title: "Trip",
      imageIds: [IMAGE],
      hasUnsavedChanges: true,
      draft: { html, css: "img{width:1px}", sourcePaths: [OWNER] },
    });
  });

  it("leaves out a draft whose JSON passes the limit, but says it is unsaved", () => {
    const overhead = JSON.stringify({ html: "", css: "", sourcePaths: [OWNER] }).length;
    const fits = { ...newDraft(OWNER), html: "x".repeat(MAX_CONTEXT_DRAFT_BYTES - overhead) };
    expect(canvasContextOf(OWNER, fits)?.draft).toBeDefined();
    // One more byte, as a two-byte character replacing a one-byte one.
    const over = { ...fits, html: `é${fits.html.slice(1)}` };
    const context = canvasContextOf(OWNER, over);
    expect(context?.draft).toBeUndefined();
    expect(context?.hasUnsavedChanges).toBe(true);
  });

  it("keeps one draft per owner and forgets one edited back to blank", () => {
    const drafts = new CanvasDrafts();
    drafts.set(OWNER, { ...newDraft(OWNER), html: "<p>hi</p>" });
    expect(drafts.get("/lib/Other.md").html).toBe("");
    expect(drafts.context(OWNER)?.title).toBe("Trip");
    drafts.set(OWNER, { ...drafts.get(OWNER), html: "" });
    expect(drafts.context(OWNER)).toBeNull();
    expect(drafts.version.get()).toBe(2);
  });

  it("previews under a policy without scripts or network, with the CSS kept in its element", () => {
    const page = previewDocument({ html: "<p>x</p>", css: "p{color:red}</style><script>alert(1)</script>" });
    expect(page).toContain("default-src 'none'");
    expect(page).not.toContain("</style><script>");
  });
});
