// Opening a creation or a Canvas image from the side panel, over the real
// design and document stores on memory files, and the Canvas workspace fed
// what the opening hands it.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ARTWORK_TITLE,
  CanvasOpening,
  CREATION_MISMATCH,
  CREATION_OPEN_FAILED,
  OWNER_UNAVAILABLE,
  type CanvasOpeningDeps,
} from "../../../src/app/canvas/canvasOpening";
import { canvasLimits } from "../../../src/model/canvas";
import { documentCodec, type Resource } from "../../../src/model/documents";
import { CanvasDrafts, DesignStore, type CanvasContext } from "../../../src/stores/canvas";
import { DocumentStore } from "../../../src/stores/documentStore";
import { CanvasWorkspace } from "../../../src/views/canvas";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { memoryDesignStorage } from "../../stores/canvas/memoryDesignStorage";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OWNER = "/lib/notes.md";
const OTHER = "/lib/other.md";
const IMAGE_ID = "0b1c2d3e-4f50-4a61-b728-39404a5b6c7d";
const MISSING_ID = "9b1c2d3e-4f50-4a61-b728-39404a5b6c7d";

let files: MemoryFiles;
let store: DesignStore;

const storage = () => memoryDesignStorage(() => files);

beforeEach(() => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  files.put(OTHER, "# Other\n");
  store = new DesignStore(new DocumentStore(files, documentCodec), storage(), { limits: () => canvasLimits({}), checkRecording: () => undefined });
});

const save = (title: string) => store.save(OWNER, { title, html: `<p>${title}</p>`, css: "", sourcePaths: [OWNER] });
const file = (url: string, title = "Poster"): Resource => ({ id: `r-${url}`, type: "file", title, url, createdAt: new Date(0) }) as Resource;

interface World {
  opening: CanvasOpening;
  deps: CanvasOpeningDeps & { activated: string[]; errors: string[]; logged: string[]; shown: number };
}

function world(over: Partial<CanvasOpeningDeps> = {}, canvasMode = false): World {
  const deps: World["deps"] = {
    activated: [] as string[],
    errors: [] as string[],
    logged: [] as string[],
    shown: 0,
    documents: () => [OTHER, OWNER],
    currentDocument: () => OTHER,
    openDesign: (ownerPath: string, id: string) => store.open(ownerPath, id),
    activate: async (path: string): Promise<boolean> => (deps.activated.push(path), true),
    inCanvasMode: () => canvasMode,
    showCanvas: () => void deps.shown++,
    showError: (text: string) => void deps.errors.push(text),
    log: (text: string) => void deps.logged.push(text),
    ...over,
  };
  return { opening: new CanvasOpening(deps), deps };
}

async function settle(done: () => boolean, what: string) {
  const until = Date.now() + 10_000;
  while (!done()) {
    if (Date.now() > until) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

describe("opening a creation resource in the Canvas", () => {
  it.each([
    ["the document it was listed under, when it owns the creation", OWNER],
    ["the tree's document owning the companion folder, when listed under another", OTHER],
    ["the tree's owning document, when no document was given", null],
  ])("makes current %s and asks the workspace for the creation", async (_case, given) => {
    const saved = await save("Poster");
    const { opening, deps } = world();
    expect(opening.open(file(saved.path), given)).toBe(true);
    await settle(() => deps.shown === 1, "the Canvas");
    expect(deps.activated).toEqual([OWNER]);
    expect(opening.request.get()).toEqual({ ownerPath: OWNER, creationId: saved.design.id, counter: 1 });
    expect(opening.artwork.get()).toBeNull();
    expect(deps.errors).toEqual([]);
  });

  it("counts every request, so the same creation opened again is selected again", async () => {
    const saved = await save("Poster");
    const { opening, deps } = world();
    opening.open(file(saved.path), OWNER);
    await settle(() => deps.shown === 1, "the first opening");
    opening.open(file(saved.path), OWNER);
    await settle(() => deps.shown === 2, "the second opening");
    expect(opening.request.get()?.counter).toBe(2);
  });

  it.each([
    ["no document owns its companion folder", `/elsewhere/notes/Designs/${MISSING_ID}.md`, {}, OWNER_UNAVAILABLE],
    [
      "its only owner by name is a chat transcript",
      `/lib/notes/Conversations/talk/Designs/${MISSING_ID}.md`,
      { documents: () => ["/lib/notes/Conversations/talk.md"] },
      OWNER_UNAVAILABLE,
    ],
    ["its only owner by name is itself a design file", `/lib/notes/Designs/x/Designs/${MISSING_ID}.md`, { documents: () => ["/lib/notes/Designs/x.md"] }, OWNER_UNAVAILABLE],
    ["no design is at the resource's path", `/lib/notes/Designs/${MISSING_ID}.md`, {}, CREATION_MISMATCH],
  ])("fails when %s, with the one text the user reads", async (_case, url, over: Partial<CanvasOpeningDeps>, reason) => {
    const { opening, deps } = world(over);
    expect(opening.open(file(url), OTHER)).toBe(true);
    await settle(() => deps.errors.length > 0, "the failure");
    expect(deps.errors).toEqual([CREATION_OPEN_FAILED]);
    expect(deps.logged).toEqual([reason]);
    expect(deps.activated).toEqual([]);
    expect(opening.request.get()).toBeNull();
    expect(deps.shown).toBe(0);
  });

  it("says nothing and shows nothing when another navigation replaced the request", async () => {
    const saved = await save("Poster");
    const { opening, deps } = world({ activate: async () => false });
    opening.open(file(saved.path), OWNER);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(deps.errors).toEqual([]);
    expect(opening.request.get()).toBeNull();
    expect(deps.shown).toBe(0);
  });

  it("leaves the document the user went to while the creation was being checked", async () => {
    const saved = await save("Poster");
    let current = OTHER;
    let looked = 0;
    let checked: () => void = () => undefined;
    const { opening, deps } = world({
      currentDocument: () => (looked++, current),
      openDesign: async (ownerPath, id) => {
        await new Promise<void>((resolve) => (checked = resolve));
        return store.open(ownerPath, id);
      },
    });
    opening.open(file(saved.path), OTHER);
    current = "/lib/elsewhere.md";
    checked();
    // Once the opening has looked again, what it does next is already decided.
    await settle(() => deps.activated.length > 0 || looked >= 2, "the opening to look at the current document again");
    await Promise.resolve();
    expect(deps.activated).toEqual([]);
    expect(deps.errors).toEqual([]);
    expect(deps.shown).toBe(0);
    expect(opening.request.get()).toBeNull();
  });

  it("counts the owner an earlier opening made current as no one else's navigation", async () => {
    const first = await save("First");
    const second = await store.save(OTHER, { title: "Second", html: "<p>Second</p>", css: "", sourcePaths: [OTHER] });
    let current = "/lib/start.md";
    const releases: (() => void)[] = [];
    const later = () => new Promise<void>((resolve) => releases.push(resolve));
    const { opening, deps } = world({
      documents: () => [OWNER, OTHER],
      currentDocument: () => current,
      activate: async (path) => (deps.activated.push(path), await later(), (current = path), true),
      openDesign: async (ownerPath, id) => (ownerPath === OTHER && (await later()), store.open(ownerPath, id)),
    });
    opening.open(file(first.path), null);
    await settle(() => releases.length === 1, "the first owner's activation");
    // The next pick arrives while the first owner is still being made current.
    opening.open(file(second.path), null);
    await settle(() => releases.length === 2, "the second creation's check");
    releases[0]!();
    await settle(() => current === OWNER, "the first owner to become current");
    releases[1]!();
    await settle(() => releases.length === 3, "the second owner's activation");
    releases[2]!();
    await settle(() => deps.shown === 1, "the Canvas");
    expect(deps.activated).toEqual([OWNER, OTHER]);
    expect(opening.request.get()).toMatchObject({ ownerPath: OTHER, creationId: second.design.id });
    expect(deps.errors).toEqual([]);
  });

  it("lets a later opening win over one still on its way", async () => {
    const first = await save("First");
    const second = await save("Second");
    let release: (value: boolean) => void = () => undefined;
    const slow = vi.fn(() => new Promise<boolean>((resolve) => (release = resolve)));
    const { opening, deps } = world({ activate: slow });
    opening.open(file(first.path), OWNER);
    await settle(() => slow.mock.calls.length === 1, "the first activation");
    deps.activate = async () => true;
    opening.open(file(second.path), OWNER);
    await settle(() => deps.shown === 1, "the second opening");
    release(true);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(opening.request.get()?.creationId).toBe(second.design.id);
    expect(deps.shown).toBe(1);
    expect(deps.errors).toEqual([]);
  });

  it("leaves other resources, deleted ones and placeholders to their usual opening", () => {
    const { opening } = world({}, true);
    for (const resource of [
      file("/lib/notes/plan.pdf"),
      { ...file(`/lib/notes/Designs/${MISSING_ID}.md`), deleted: true },
      { ...file(`/lib/notes/Designs/${MISSING_ID}.md`), ghost: true },
      { ...file(`/lib/notes/Designs/${MISSING_ID}.md`), type: "website" },
    ] as Resource[])
      expect(opening.open(resource, OWNER)).toBe(false);
  });
});

describe("opening a Canvas image resource", () => {
  const imageUrl = `/lib/notes/Images/${IMAGE_ID}.png`;

  it("opens in the Canvas only in the Canvas mode", () => {
    expect(world({}, false).opening.open(file(imageUrl), OWNER)).toBe(false);
  });

  it.each([
    ["its title", "  Sunrise  ", "Sunrise"],
    ["the default title when it has none", "   ", ARTWORK_TITLE],
  ])("shows it as artwork titled with %s", async (_case, title, shown) => {
    const { opening, deps } = world({}, true);
    expect(opening.open(file(imageUrl, title), OTHER)).toBe(true);
    await settle(() => deps.shown === 1, "the Canvas");
    expect(deps.activated).toEqual([OWNER]);
    const artwork = opening.artwork.get()!;
    expect(artwork).toMatchObject({ ownerPath: OWNER, title: shown, path: imageUrl, imageId: IMAGE_ID });
    const image = new DOMParser().parseFromString(artwork.html, "text/html").querySelector("img")!;
    expect(image.getAttribute("src")).toBe(`velmar-image:${IMAGE_ID}`);
    expect(image.alt).toBe("Canvas artwork");
    expect(opening.request.get()).toBeNull();
    opening.dismissArtwork();
    expect(opening.artwork.get()).toBeNull();
  });
});

describe("the workspace fed by an opening", () => {
  let root: Root;
  let host: HTMLElement;
  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  async function waitFor(condition: () => boolean, what: string) {
    const until = Date.now() + 10_000;
    while (!condition()) {
      if (Date.now() > until) throw new Error(`Timed out waiting for ${what}: ${host.textContent}`);
      await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    }
  }
  const select = () => host.querySelector("select") as HTMLSelectElement;

  it("selects the requested creation over the first one, once per request", async () => {
    await save("Alpha");
    const wanted = await save("Beta");
    const drafts = new CanvasDrafts();
    const { opening, deps } = world();
    opening.open(file(wanted.path), OWNER);
    await settle(() => deps.shown === 1, "the opening");
    const render = () =>
      act(async () => root.render(<CanvasWorkspace ownerPath={OWNER} store={store} drafts={drafts} documents={[OWNER, OTHER]} request={opening.request.get()} onClose={() => undefined} />));
    await render();
    await waitFor(() => select()?.selectedOptions[0]?.textContent === "Beta", "the requested creation");
  });

  it("selects a creation saved while the Canvas shows its owner, and lists it although it was not there before", async () => {
    await save("Alpha");
    const drafts = new CanvasDrafts();
    const { opening } = world();
    const render = () =>
      act(async () => root.render(<CanvasWorkspace ownerPath={OWNER} store={store} drafts={drafts} documents={[OWNER, OTHER]} request={opening.request.get()} onClose={() => undefined} />));
    await render();
    await waitFor(() => select()?.selectedOptions[0]?.textContent === "Alpha", "the first creation");
    const added = await save("Saved by an agent");
    opening.show(OWNER, added.design.id);
    await render();
    await waitFor(() => select()?.selectedOptions[0]?.textContent === "Saved by an agent", "the saved creation");
    expect([...select().options].map((option) => option.textContent)).toContain("Alpha");
  });

  it("shows artwork with its title, in the select and as the context for AI chat, until it is dismissed", async () => {
    await save("Alpha");
    const drafts = new CanvasDrafts();
    const contexts: (CanvasContext | null)[] = [];
    const { opening, deps } = world({}, true);
    opening.open(file(`/lib/notes/Images/${IMAGE_ID}.png`, "Sunrise"), OWNER);
    await settle(() => deps.shown === 1, "the opening");
    const render = () =>
      act(async () =>
        root.render(
          <CanvasWorkspace
            ownerPath={OWNER}
            store={store}
            drafts={drafts}
            documents={[OWNER, OTHER]}
            artwork={opening.artwork.get()}
            onDismissArtwork={() => opening.dismissArtwork()}
            onContext={(context) => contexts.push(context)}
            onClose={() => undefined}
          />,
        ),
      );
    await render();
    await waitFor(() => host.querySelector("iframe") !== null, "the artwork's page");
    const page = new DOMParser().parseFromString(host.querySelector("iframe")!.getAttribute("srcdoc")!, "text/html");
    // The frame loads the image itself, from the store, by its id.
    expect([page.querySelector("img")!.alt, page.querySelector("img")!.getAttribute("data-velmar-image")]).toEqual(["Canvas artwork", IMAGE_ID]);
    expect(host.querySelector("footer")!.textContent).toBe("Sunrise");
    const artworkOption = select().options[0]!;
    expect([artworkOption.textContent, artworkOption.disabled, select().value]).toEqual(["Sunrise", true, "artwork"]);
    expect(contexts.at(-1)).toEqual({ kind: "image", ownerPath: OWNER, title: "Sunrise", path: `/lib/notes/Images/${IMAGE_ID}.png`, imageId: IMAGE_ID });

    // Choosing a creation dismisses the artwork.
    await act(async () => {
      select().value = [...select().options].find((option) => option.textContent === "Alpha")!.value;
      select().dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(opening.artwork.get()).toBeNull();
    await render();
    await waitFor(() => select().selectedOptions[0]?.textContent === "Alpha", "the chosen creation");
  });
});
