// The design store over the real document store on memory files, with the
// native storage replaced by a small fake that serves the same folder.
import { beforeEach, describe, expect, it } from "vitest";

import { canvasLimits, designFileText } from "../../../src/model/canvas";
import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import { DesignStore, type DesignStorage, type DesignInput } from "../../../src/stores/canvas";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { IMAGE_A, IMAGE_B, definition } from "../../model/canvas/fixtures";

const OWNER = "/lib/notes.md";
const FOLDER = "/lib/notes";
const IDS = ["11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222", "33333333-3333-4333-8333-333333333333", "44444444-4444-4444-8444-444444444444", "55555555-5555-4555-8555-555555555555", "66666666-6666-4666-8666-666666666666"];
const PNG = "iVBORw0KGgo=";
let files: MemoryFiles;
let documents: DocumentStore;
let reads: string[];
let previewGate: Promise<void>;
let settings: { creatorCanvasImageCount?: number };

function fakeStorage(): DesignStorage {
  const designs = () => [...files.files.keys()].filter((path) => path.startsWith(`${FOLDER}/Designs/`) && path.endsWith(".md")).sort();
  return {
    directory: async () => ({ directory: FOLDER, paths: designs() }),
    imageInfo: async (_, imageId) => ({ bytes: 8, revision: `rev-${imageId}` }),
    readImage: async (_, imageId) => {
      reads.push(`full ${imageId}`);
      return { mimeType: "image/png", data: PNG };
    },
    readDisplayPreview: async (_, imageId) => {
      reads.push(`preview ${imageId}`);
      await previewGate;
      return { mimeType: "image/jpeg", data: PNG };
    },
    readNarration: async () => ({ id: "x", durationSeconds: 1, sections: [] }),
    createExclusive: async (path, contents) => void (await files.createExclusive(path, contents)),
  };
}

let store: DesignStore;
const input = (over: Partial<DesignInput> = {}): DesignInput => ({ title: "Poster", html: `<img src="velmar-image:${IMAGE_A}">`, css: "", sourcePaths: [OWNER], ...over });
const ownerResources = () => documents.get(documents.findIdByPath(OWNER)!)!.metadata.resources;

beforeEach(() => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  documents = new DocumentStore(files, documentCodec);
  reads = [];
  previewGate = Promise.resolve();
  settings = {};
  const ids = [...IDS];
  store = new DesignStore(documents, fakeStorage(), {
    limits: () => canvasLimits(settings), checkRecording: () => undefined, now: () => new Date(Date.UTC(2026, 0, 2)), newId: () => ids.shift()!,
  });
});

describe("saving and opening designs", () => {
  it("writes a new design's file, lists it among the owner's resources and opens it again", async () => {
    const saved = await store.save(OWNER, input());
    expect(saved.path).toBe(`${FOLDER}/Designs/${IDS[0]}.md`);
    expect(files.text(saved.path)).toBe(designFileText(saved.design));
    expect(ownerResources()).toMatchObject([{ type: "file", title: "Poster", url: saved.path }]);
    expect(files.text(OWNER)).toContain(saved.path);

    const opened = await store.open(OWNER, IDS[0]!);
    expect(opened.design).toEqual(saved.design);
    expect((await store.list(OWNER)).map((handle) => handle.design.id)).toEqual([IDS[0]]);
  });

  it("updates a design in place and renames its resource, keeping one entry", async () => {
    const first = await store.save(OWNER, input());
    const second = await store.save(OWNER, input({ id: first.design.id, expectedVersion: first.version, title: "Poster 2", html: "<p>v2</p>" }));
    expect(second.design).toMatchObject({ id: first.design.id, title: "Poster 2", html: "<p>v2</p>", createdAt: first.design.createdAt });
    expect(files.text(first.path)).toBe(designFileText(second.design));
    expect(ownerResources()).toMatchObject([{ title: "Poster 2", url: first.path }]);
  });

  it.each([
    ["an outdated version", (v: string) => input({ expectedVersion: `${v}0`, html: "<p>late</p>" }), "This design changed. Reload before saving."],
    ["a change of format", (v: string) => input({ expectedVersion: v, html: "", structured: definition() }), "Create a separate Canvas instead of changing its format."],
  ])("refuses a save with %s and leaves the file unchanged", async (_, change, message) => {
    const saved = await store.save(OWNER, input());
    const before = files.text(saved.path);
    await expect(store.save(OWNER, { ...change(saved.version), id: saved.design.id })).rejects.toThrow(message);
    expect(files.text(saved.path)).toBe(before);
  });

  it.each([
    ["25 images under the default limit of 24", input({ html: Array.from({ length: 25 }, (_, i) => `<img src="velmar-image:${String(i).padStart(8, "0")}-aaaa-4aaa-8aaa-aaaaaaaaaaaa">`).join("") }), "This canvas has 25 images, above your 24-image limit."],
    ["HTML beside a structured definition", input({ structured: definition() }), "Structured canvases cannot include HTML/CSS."],
    ["a narration that is not a UUID", input({ html: `<div data-velmar-narration="intro"></div>` }), "Use a generated narration ID in data-velmar-narration."],
  ])("refuses %s before writing anything", async (_, design, message) => {
    await expect(store.save(OWNER, design)).rejects.toThrow(message);
    expect([...files.files.keys()]).toEqual([OWNER]);
  });

  it.each([
    ["by its place", `${FOLDER}/Conversations/${IDS[3]}.md`, "# Notes\n"],
    ["by its front matter", "/lib/chat.md", "---\nvelmarConversation: {version: 1}\n---\n# Chat\n"],
    ["by its body", "/lib/chat.md", "# Conversation\n\n<!-- velmar-conversation/v1 {}\n-->\n"],
  ])("refuses a conversation known %s as an owner before writing anything", async (_, owner, text) => {
    files.put(owner, text);
    const before = [...files.files.keys()];
    await expect(store.save(owner, input({ sourcePaths: [] }))).rejects.toThrow("Select the document that owns the design.");
    await expect(store.list(owner)).rejects.toThrow("Select the document that owns the design.");
    expect([...files.files.keys()]).toEqual(before);
  });

  it("refuses to open a design file renamed by hand", async () => {
    const saved = await store.save(OWNER, input());
    files.put(`${FOLDER}/Designs/${IDS[5]}.md`, files.text(saved.path)!);
    await expect(store.open(OWNER, IDS[5]!)).rejects.toThrow("The design identity does not match its filename. Its original file is preserved.");
    await expect(store.open(OWNER, IDS[4]!)).rejects.toThrow("This design is missing. Copy its owner and companion together.");
    expect((await store.list(OWNER)).map((handle) => handle.design.id)).toEqual([IDS[0]]);
  });
});

describe("patching and favourites", () => {
  it.each([
    ["html", { html: { before: "<p>old</p>", after: "<p>new</p>" } }],
    ["css", { css: { before: "p{}", after: "b{}" } }],
  ])("names the changed %s when a before no longer matches", async (part, patch) => {
    const saved = await store.save(OWNER, input());
    const request = { ownerPath: OWNER, designId: saved.design.id, expectedVersion: saved.version, patch };
    await expect(store.patch(request)).rejects.toMatchObject({ code: "stale_version", message: `The creation's ${part} changed. Read velmar_read_design and adapt the patch before retrying.` });
  });

  it("writes a matching patch with its AI source and keeps the favourites", async () => {
    let saved = await store.save(OWNER, input());
    saved = await store.setFavorite(saved, IMAGE_A, true);
    const aiSource = { version: 1 as const, ownerPath: OWNER, conversationPath: `${FOLDER}/Conversations/${IDS[3]}.md`, conversationId: IDS[3]!, messageId: "m1", title: "Chat" };
    const patched = await store.patch({ ownerPath: OWNER, designId: saved.design.id, expectedVersion: saved.version, patch: { css: { before: "", after: "img{width:2px}" } } }, undefined, aiSource);
    expect(patched.design).toMatchObject({ css: "img{width:2px}", favoriteImageIds: [IMAGE_A], aiSource });
    expect(files.text(saved.path)).toBe(designFileText(patched.design));
  });

  it("saves favourites only for the design's own images and its current version", async () => {
    const saved = await store.save(OWNER, input());
    await expect(store.setFavorite(saved, IMAGE_B, true)).rejects.toThrow("Favorite image is not in this design.");
    const on = await store.setFavorite(saved, IMAGE_A, true);
    await expect(store.setFavorite(saved, IMAGE_A, false)).rejects.toThrow("This design changed. Reload before saving favorites.");
    const off = await store.setFavorite(on, IMAGE_A, false);
    expect(off.design.favoriteImageIds).toEqual([]);
  });
});

describe("exports and images", () => {
  it("exports twice into two HTML files beside the design, each listed among the owner's resources", async () => {
    const saved = await store.save(OWNER, input());
    const first = await store.exportPreview(saved);
    const second = await store.exportPreview(store.current(saved));
    expect(first).not.toBe(second);
    for (const path of [first, second]) {
      expect(path).toMatch(new RegExp(`^${FOLDER}/Designs/${IDS[0]}-[0-9a-f-]{36}\\.html$`));
      expect(files.text(path)).toContain(`src="data:image/png;base64,${PNG}"`);
      expect(files.text(path)).toMatch(/^<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy"/);
    }
    expect(ownerResources().map((resource) => resource.title)).toEqual(["Poster", "Poster · HTML preview", "Poster · HTML preview"]);
  });

  it("shares one native read among concurrent requests for the same display preview", async () => {
    let open!: () => void;
    previewGate = new Promise((resolve) => (open = resolve));
    const both = Promise.all([store.displayImage(OWNER, IMAGE_A, false), store.displayImage(OWNER, IMAGE_A, false)]);
    await expect.poll(() => reads.length).toBe(1);
    open();
    expect(await both).toEqual([`data:image/jpeg;base64,${PNG}`, `data:image/jpeg;base64,${PNG}`]);
    // Cached for its revision afterwards.
    await store.displayImage(OWNER, IMAGE_A, false);
    expect(reads).toEqual([`preview ${IMAGE_A}`]);
    await expect(store.displayImage(OWNER, "not-an-id", false)).rejects.toThrow("Invalid Canvas image ID.");
  });

  it("refuses a preview above the image count with the Settings hint", async () => {
    settings.creatorCanvasImageCount = 6;
    const html = Array.from({ length: 7 }, (_, i) => `<img src="velmar-image:${String(i).padStart(8, "0")}-aaaa-4aaa-8aaa-aaaaaaaaaaaa">`).join("");
    await expect(store.preview(OWNER, html, "", [])).rejects.toThrow("This canvas has 7 images, above your 6-image limit. Increase Images per canvas in Settings → View → Canvas.");
  });
});

describe("structured Canvas pages", () => {
  const structured = () => input({ title: "Tour", html: "", structured: definition() });
  const parsedPage = (page: string) => new DOMParser().parseFromString(page, "text/html");

  it.each([
    ["display previews for a page", false, `data:image/jpeg;base64,${PNG}`, `preview ${IMAGE_A}`],
    ["full images on screen", true, `data:image/png;base64,${PNG}`, `full ${IMAGE_A}`],
  ])("inlines %s into the read-only snapshot", async (_, screen, source, read) => {
    const preview = await store.structuredSnapshotPreview(OWNER, definition(), { screen, stepIndex: 0 });
    const page = parsedPage(preview.page);
    expect(page.querySelector("meta[http-equiv='Content-Security-Policy']")).not.toBeNull();
    expect(page.querySelector("img")!.getAttribute("src")).toBe(source);
    expect(page.querySelector("header p")!.textContent).toContain("Authored view before step 1.");
    expect(preview).toMatchObject({ imageIds: [IMAGE_A], stepIndex: 0, sceneId: "home", scope: "authored-snapshot" });
    expect(reads).toContain(read);
  });

  it("checks the Canvas as a save would before rendering it", async () => {
    settings.creatorCanvasImageCount = 6;
    const crowded = definition();
    crowded.scenes[0]!.nodes = Array.from({ length: 7 }, (_, i) => ({ id: `image-${i}`, kind: "image", label: "Image", imageId: `${String(i).padStart(8, "0")}-aaaa-4aaa-8aaa-aaaaaaaaaaaa` }));
    await expect(store.structuredSnapshotPreview(OWNER, crowded)).rejects.toThrow("This canvas has 7 images, above your 6-image limit.");
    await expect(store.structuredVideoPreview(OWNER, crowded)).rejects.toThrow("This canvas has 7 images, above your 6-image limit.");
    expect(reads).toEqual([]);
  });

  it("renders the movie with its images inlined", async () => {
    const video = await store.structuredVideoPreview(OWNER, definition());
    expect(video).toMatchObject({ durationMs: 3_000, frameCount: 1, audioId: null });
    expect(parsedPage(video.page).querySelector("section.movie-frame img")!.getAttribute("src")).toBe(`data:image/jpeg;base64,${PNG}`);
  });

  it("plays the public form with full images under synthetic ids in the interactive page", async () => {
    const page = await store.structuredInteractivePreview(OWNER, definition());
    expect(page).not.toContain(IMAGE_A);
    const script = parsedPage(page).querySelector("script")!;
    expect(script.getAttribute("nonce")).toMatch(/^[0-9a-f]{32}$/);
    expect(script.textContent).toContain(`"00000000-0000-4000-8000-000000000001":"data:image/png;base64,${PNG}"`);
    expect(script.textContent).toContain(`"id":"shared-canvas"`);
  });

  it("exports a snapshot and an interactive page beside the design, each listed with its kind", async () => {
    const saved = await store.save(OWNER, structured());
    const snapshot = await store.exportPreview(saved, undefined, "snapshot");
    const interactive = await store.exportPreview(store.current(saved), undefined, "interactive");
    expect(parsedPage(files.text(snapshot)!).querySelector("main.canvas-snapshot h1")!.textContent).toBe("Tour");
    expect(parsedPage(files.text(interactive)!).querySelector("script[nonce]")).not.toBeNull();
    expect(ownerResources().map((resource) => resource.title)).toEqual(["Tour", "Tour · HTML snapshot", "Tour · HTML interactive"]);
    const outdated = { ...saved, version: `${saved.version}0` };
    await expect(store.exportPreview(outdated, undefined, "interactive")).rejects.toThrow("This design changed. Reload it before exporting the preview.");
  });
});
