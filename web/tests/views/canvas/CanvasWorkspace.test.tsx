// The Canvas workspace over the real design and document stores on memory
// files, with the native storage a small fake serving the same folder.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canvasLimits } from "../../../src/model/canvas";
import { documentCodec } from "../../../src/model/documents";
import { CanvasDrafts, DesignStore, type CanvasContext } from "../../../src/stores/canvas";
import { DocumentStore } from "../../../src/stores/documentStore";
import { CanvasWorkspace, type CanvasWorkspaceProps } from "../../../src/views/canvas";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { memoryDesignStorage } from "../../stores/canvas/memoryDesignStorage";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OWNER = "/lib/notes.md";
const OTHER = "/lib/other.md";
let files: MemoryFiles;
let store: DesignStore;
let drafts: CanvasDrafts;
let root: Root;
let host: HTMLElement;
let folderGate: Promise<void>;

const storage = () => memoryDesignStorage(() => files, () => folderGate);

beforeEach(() => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  files.put(OTHER, "# Other\n");
  folderGate = Promise.resolve();
  store = new DesignStore(new DocumentStore(files, documentCodec), storage(), { limits: () => canvasLimits({}), checkRecording: () => undefined });
  drafts = new CanvasDrafts();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

async function show(over: Partial<CanvasWorkspaceProps> = {}) {
  await act(async () => root.render(<CanvasWorkspace ownerPath={OWNER} store={store} drafts={drafts} documents={[OWNER, OTHER]} presentation="dialog" onClose={() => undefined} {...over} />));
  await waitFor(() => !host.textContent?.includes("Reading saved creations…"));
}

async function waitFor(condition: () => boolean, what = "the condition") {
  const until = Date.now() + 10_000;
  while (!condition()) {
    if (Date.now() > until) throw new Error(`Timed out waiting for ${what}: ${host.textContent}`);
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
}

const field = (label: string) => [...host.querySelectorAll("label")].find((each) => each.firstChild?.textContent === label)!.querySelector("input, textarea, select") as HTMLInputElement;
const button = (text: string) => [...host.querySelectorAll("button")].find((each) => each.textContent === text)!;
const status = () => host.querySelector("footer")!.textContent;

async function type(label: string, value: string) {
  const element = field(label);
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")!.set!;
  await act(async () => {
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function click(text: string) {
  await act(async () => button(text).click());
}

async function saveNew(html = "<p>Hello</p>") {
  await show();
  await type("HTML", html);
  await type("Title", "Poster");
  await click("Save creation");
  await waitFor(() => host.textContent!.includes("Creation saved."), "the save");
}

const designFiles = () => [...files.files.keys()].filter((path) => path.startsWith("/lib/notes/Designs/"));

describe("saving and editing creations", () => {
  it("saves a new creation as a design file beside the document and selects it", async () => {
    await saveNew();
    expect(designFiles()).toHaveLength(1);
    expect(files.files.get(designFiles()[0]!)?.text).toContain("\\u003cp\\u003eHello\\u003c/p\\u003e");
    expect(status()).toBe("Saved beside this document");
    expect((field("Saved creation") as unknown as HTMLSelectElement).selectedOptions[0]!.textContent).toBe("Poster");
    expect(drafts.get(OWNER, null)).toBeUndefined();
  });

  it("keeps an edited creation's draft across a switch of document, and forgets it once edited back", async () => {
    await saveNew();
    await type("Title", "Poster two");
    expect(status()).toBe("Unsaved draft · save before exporting or revising");
    await show({ ownerPath: OTHER });
    expect(field("Title").value).toBe("other");
    await show({ ownerPath: OWNER });
    expect(field("Title").value).toBe("Poster two");
    expect(status()).toBe("Unsaved draft · save before exporting or revising");
    await type("Title", "Poster");
    expect(status()).toBe("Saved beside this document");
  });

  it("reloads the saved creation into a new preview and drops its draft", async () => {
    await saveNew();
    const before = host.querySelector("iframe");
    await type("Title", "Poster two");
    await click("Discard draft");
    await waitFor(() => host.textContent!.includes("Saved creation reloaded. Draft discarded."), "the reload");
    expect(field("Title").value).toBe("Poster");
    expect(drafts.get(OWNER, designFiles()[0]!.slice(-39, -3))).toBeUndefined();
    expect(host.querySelector("iframe")).not.toBe(before);
    expect(host.querySelector("iframe")).not.toBeNull();
  });

  it("fails a save whose owner changed meanwhile, and keeps the draft", async () => {
    let open!: () => void;
    folderGate = new Promise((resolve) => (open = resolve));
    await show();
    await type("HTML", "<p>Kept</p>");
    await click("Save creation");
    await show({ ownerPath: OTHER });
    open();
    await waitFor(() => host.textContent!.includes("The Canvas workspace changed. Reopen the original creation before saving."), "the refusal");
    expect(designFiles()).toEqual([]);
    expect(drafts.get(OWNER, null)?.html).toBe("<p>Kept</p>");
  });

  it("lets no 21st source document be ticked, and never unticks the owner", async () => {
    const others = Array.from({ length: 25 }, (_, i) => `/lib/doc${i}.md`);
    await show({ documents: [OWNER, ...others] });
    const boxes = () => [...host.querySelectorAll<HTMLInputElement>(".canvas-sources input")];
    for (let i = 1; i <= 19; i += 1) await act(async () => boxes()[i]!.click());
    expect(boxes().filter((box) => box.checked)).toHaveLength(20);
    expect(boxes()[0]!.disabled).toBe(true);
    expect(boxes().filter((box) => !box.checked).every((box) => box.disabled)).toBe(true);
  });
});

describe("the preview and its exports", () => {
  it("shows a creation without motion in a frame that may run nothing, and one with keyframes with the controller only", async () => {
    await show();
    await type("HTML", "<p>Still</p><script>alert(1)</script>");
    const frame = () => host.querySelector("iframe")!;
    expect(frame().getAttribute("sandbox")).toBe("");
    expect(frame().getAttribute("srcdoc")).not.toContain("<script");
    expect(frame().title).toBe("Isolated creation preview");
    await type("CSS", "@keyframes fade{to{opacity:0}} p{animation:fade 2s}");
    expect(frame().getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame().getAttribute("srcdoc")!.match(/<script/g)).toHaveLength(1);
    expect(host.textContent).toContain("Isolated preview · authored scripts and network access disabled");
  });

  it.each([
    ["a narration marker that is no generated id", '<p data-velmar-narration="intro">Hi</p>', "Use a generated narration ID in data-velmar-narration."],
    [
      "two narration recordings",
      '<p data-velmar-narration="0b1c2d3e-4f50-4a61-b728-39404a5b6c7d"></p><p data-velmar-narration="1b1c2d3e-4f50-4a61-b728-39404a5b6c7d"></p>',
      "Use one narration recording per Canvas creation; include multiple sections in that recording.",
    ],
  ])("keeps the editor while the HTML holds %s, and says why it cannot be shown", async (_case, html, reason) => {
    await show();
    await type("HTML", html);
    expect(field("HTML").value).toBe(html);
    expect(host.textContent).toContain("Artwork could not be loaded.");
    expect(host.textContent).toContain(reason);
    expect(host.querySelector("iframe")).toBeNull();
    await type("HTML", "<p>Fine</p>");
    expect(host.querySelector("iframe")).not.toBeNull();
  });

  it("exports a saved creation's video at 1080p from a 900 by 600 preview", async () => {
    const exportVideo = vi.fn(async () => "/home/me/Poster.mp4");
    await saveNew();
    await show({ exportVideo });
    vi.spyOn(host.querySelector(".canvas-workspace-preview")!, "getBoundingClientRect").mockReturnValue({ width: 900, height: 600 } as DOMRect);
    await act(async () => {
      const select = host.querySelector<HTMLSelectElement>('select[aria-label="Video size"]')!;
      select.value = "1080";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await click("Export video (MP4)");
    await waitFor(() => host.textContent!.includes("Video exported: /home/me/Poster.mp4"), "the export");
    expect(exportVideo).toHaveBeenCalledWith(expect.objectContaining({ ownerPath: OWNER, title: "Poster", width: 900, height: 600, outputWidth: 1620, outputHeight: 1080, audioId: null }));
  });

  it("saves the preview as an HTML resource beside the design", async () => {
    await saveNew();
    await click("Save preview as HTML resource");
    await waitFor(() => host.textContent!.includes("HTML resource saved."), "the export");
    expect(designFiles().filter((path) => path.endsWith(".html"))).toHaveLength(1);
  });
});

describe("a structured canvas", () => {
  const structured = {
    version: 1, id: "tour", title: "Tour",
    scenes: [{ id: "home", title: "Home", initialState: {}, nodes: [{ id: "intro", kind: "text", label: "Intro", text: "Hello there" }], actions: [] }],
    steps: [{ id: "first", sceneId: "home", narration: "Look.", highlight: [], cues: [], mode: "demonstrate" }],
  };

  it("is drawn by the structured view and exports its snapshot and its interactive page into the resources", async () => {
    await store.save(OWNER, { title: "Tour", html: "", css: "", sourcePaths: [OWNER], structured });
    await show({ presentation: "workspace" });
    await waitFor(() => host.querySelector('[data-node-id="intro"]')?.textContent === "Hello there", "the structured view");
    expect(host.textContent).toContain("Interactive walkthrough");
    await click("Export snapshot (HTML)");
    await waitFor(() => host.textContent!.includes("Read-only HTML snapshot saved in Resources."), "the snapshot export");
    await click("Export interactive HTML");
    await waitFor(() => host.textContent!.includes("Interactive HTML saved in Resources. Saved recordings remain in Velmar."), "the interactive export");
    const pages = designFiles().filter((path) => path.endsWith(".html"));
    expect(pages).toHaveLength(2);
    expect(pages.map((path) => files.files.get(path)!.text).some((text) => text.includes("velmarMountCanvas"))).toBe(true);
  });

  describe("is drawn once its images are prepared", () => {
    const IMAGE = "0b1c2d3e-4f50-4a61-b728-39404a5b6c7d";
    const withImage = {
      ...structured,
      scenes: [{ ...structured.scenes[0], nodes: [...structured.scenes[0].nodes, { id: "hero", kind: "image", label: "Hero", imageId: IMAGE }] }],
    };
    let stored: boolean;
    let release: () => void;
    let gate: Promise<void>;

    beforeEach(() => {
      stored = true;
      gate = Promise.resolve();
      const facts = async () => {
        await gate;
        if (!stored) throw new Error("Canvas image is missing");
        return { bytes: 100, revision: "r1" };
      };
      store = new DesignStore(new DocumentStore(files, documentCodec), { ...storage(), imageInfo: facts }, { limits: () => canvasLimits({}), checkRecording: () => undefined });
    });

    it("shows the preparing status until the store has checked them", async () => {
      await store.save(OWNER, { title: "Tour", html: "", css: "", sourcePaths: [OWNER], structured: withImage });
      gate = new Promise((resolve) => (release = resolve));
      await show({ presentation: "workspace" });
      await waitFor(() => host.textContent!.includes("Preparing Canvas images…"), "the preparing status");
      expect(host.querySelector('[data-node-id="intro"]')).toBeNull();
      release();
      await waitFor(() => host.querySelector('[data-node-id="intro"]') !== null, "the structured view");
      expect(host.textContent).not.toContain("Preparing Canvas images…");
    });

    it("hands AI chat the structured definition's images as the creation's images", async () => {
      await store.save(OWNER, { title: "Tour", html: "", css: "", sourcePaths: [OWNER], structured: withImage });
      const contexts: (CanvasContext | null)[] = [];
      await show({ presentation: "workspace", onContext: (context) => contexts.push(context) });
      await waitFor(() => contexts.some((context) => context?.kind === "design"), "the creation's context");
      const last = contexts.at(-1);
      expect(last?.kind === "design" && last.imageIds).toEqual([IMAGE]);
    });

    it("says so when an image can no longer be read, and draws nothing", async () => {
      await store.save(OWNER, { title: "Tour", html: "", css: "", sourcePaths: [OWNER], structured: withImage });
      stored = false;
      await show({ presentation: "workspace" });
      await waitFor(() => host.textContent!.includes("Canvas images could not be prepared. Reload to retry."), "the failure");
      // The preview's own text, and the workspace's error.
      const alerts = [...host.querySelectorAll('[role="alert"]')].map((alert) => alert.textContent);
      expect(alerts.sort()).toEqual(["Canvas images could not be prepared.", "Canvas images could not be prepared. Reload to retry."]);
      expect(host.querySelector('[data-node-id="intro"]')).toBeNull();
    });
  });
});
