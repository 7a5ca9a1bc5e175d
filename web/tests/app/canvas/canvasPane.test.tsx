// The Canvas pane when it is shown before the Canvas's stores have loaded: it
// says it is loading, then shows the workspace over the real design store on
// memory files, with the creations saved beside the document; and when the
// stores cannot be fetched, the pane says so without taking the window along.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CanvasPane } from "../../../src/app/canvas/CanvasPane";
import { ErrorBoundary } from "../../../src/app/ErrorBoundary";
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

describe("the Canvas pane when its stores cannot be fetched", () => {
  const fetchFailure = () => new TypeError("'text/html' is not a valid JavaScript MIME type.");

  /** The pane beside the rest of the window, under the page's own error boundary. */
  const windowWith = (handle: ReturnType<typeof onFirstUse<CanvasServices>>) => (
    <ErrorBoundary onReload={() => undefined}>
      <p>the editor</p>
      <CanvasPane activeFile={OWNER} services={handle} documents={[OWNER]} onClose={() => undefined} />
    </ErrorBoundary>
  );

  it("says so in the pane, keeps the window, and shows the workspace when asked to try again", async () => {
    const { services } = servicesOnRelease();
    // The file is gone until the test puts it back: every load meanwhile fails.
    let back = false;
    let loads = 0;
    const handle = onFirstUse<CanvasServices>(async () => (++loads, back ? services : Promise.reject(fetchFailure())));
    await act(async () => root.render(windowWith(handle)));
    await waitFor(() => host.textContent!.includes("could not be loaded"), "the failed load");
    expect(host.textContent).toBe("the editorThe Canvas could not be loaded.Try again");
    // The failure shown is the one load's: the pane does not load again on its own.
    expect(loads).toBe(1);

    back = true;

    await act(async () => [...host.querySelectorAll("button")].find((each) => each.textContent === "Try again")!.click());
    await waitFor(() => field("Title") !== undefined, "the workspace");
    expect(host.textContent).toContain("the editor");
    expect(loads).toBe(2);
  });

  it("leaves a failure of the loaded workspace to the page's error boundary", async () => {
    const { services } = servicesOnRelease();
    const broken = { ...services, drafts: undefined } as unknown as CanvasServices;
    const handle = onFirstUse<CanvasServices>(async () => broken);
    await act(async () => root.render(windowWith(handle)));
    await waitFor(() => host.querySelector('[role="alert"]') !== null, "the recovery screen");
    expect(host.textContent).toContain("Velmar hit an unexpected error");
    expect(host.textContent).not.toContain("the editor");
  });
});
