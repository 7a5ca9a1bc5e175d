// The Canvas pane when it is shown before the Canvas's stores have loaded: it
// says it is loading, then shows the workspace over the real design store on
// memory files, with the creations saved beside the document.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CanvasPane } from "../../../src/app/canvas/CanvasPane";
import type { CanvasServices } from "../../../src/app/canvas/canvasServices";
import { onFirstUse } from "../../../src/app/onFirstUse";
import { canvasLimits } from "../../../src/model/canvas";
import { documentCodec } from "../../../src/model/documents";
import { CanvasDrafts, DesignStore } from "../../../src/stores/canvas";
import { DocumentStore } from "../../../src/stores/documentStore";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { memoryDesignStorage } from "../../stores/canvas/memoryDesignStorage";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OWNER = "/lib/notes.md";
let files: MemoryFiles;
let root: Root;
let host: HTMLElement;

beforeEach(() => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

/** The Canvas's services behind a load the test lets finish; `loads` counts the loads begun. */
function servicesOnRelease() {
  const services: CanvasServices = {
    store: new DesignStore(new DocumentStore(files, documentCodec), memoryDesignStorage(() => files, () => Promise.resolve()), { limits: () => canvasLimits({}), checkRecording: () => undefined }),
    drafts: new CanvasDrafts(),
    exportVideo: async () => null,
    readNarration: async () => Promise.reject(new Error("no narration here")),
  };
  const gate = { loads: 0, release: () => undefined as void };
  const handle = onFirstUse(() => {
    gate.loads += 1;
    return new Promise<CanvasServices>((resolve) => (gate.release = () => resolve(services)));
  });
  return { handle, gate, services };
}

async function waitFor(condition: () => boolean, what: string) {
  const until = Date.now() + 10_000;
  while (!condition()) {
    if (Date.now() > until) throw new Error(`Timed out waiting for ${what}: ${host.textContent}`);
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
}

const field = (label: string) => [...host.querySelectorAll("label")].find((each) => each.firstChild?.textContent === label)?.querySelector("input, textarea") as HTMLInputElement | undefined;
async function type(label: string, value: string) {
  const element = field(label)!;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")!.set!;
  await act(async () => {
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("the Canvas pane before its stores have loaded", () => {
  it("shows that it is loading, then the workspace with the document's creations, from one load", async () => {
    const { handle, gate, services } = servicesOnRelease();
    await services.store.save(OWNER, { title: "Poster", html: "<p>Hello</p>", css: "", sourcePaths: [] });
    await act(async () => root.render(<CanvasPane activeFile={OWNER} services={handle} documents={[OWNER]} onClose={() => undefined} />));
    expect(host.textContent).toBe("Loading Canvas…");
    expect(gate.loads).toBe(1);

    await act(async () => gate.release());
    await waitFor(() => field("Title") !== undefined && !host.textContent!.includes("Reading saved creations…"), "the workspace");
    const saved = host.querySelector("select")!;
    expect([...saved.options].map((option) => option.textContent)).toContain("Poster");
    await type("Title", "Poster two");
    expect(host.textContent).toContain("Unsaved changes");
    expect(gate.loads).toBe(1);
  });

  it("loads nothing for a document that cannot own creations", async () => {
    const { handle, gate } = servicesOnRelease();
    await act(async () => root.render(<CanvasPane activeFile="/lib/Conversations/chat.md" services={handle} documents={[]} onClose={() => undefined} />));
    expect(host.textContent).toBe("Open a saved document from the sidebar to start creating.");
    expect(gate.loads).toBe(0);
  });
});
