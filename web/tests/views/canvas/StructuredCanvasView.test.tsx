// The structured canvas view over the real walkthrough player: the scene is
// drawn from its nodes, the user's own actions reach the player, and an
// invalid definition shows its error.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { StructuredCanvasView } from "../../../src/views/canvas/structured/StructuredCanvasView";
import { walkthrough } from "../../model/canvas/fixture";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
const images = { load: async () => "data:image/png;base64,AA==", favorites: null, onFavorite: () => undefined };
const voice = {
  status: async () => ({ supported: false, onDevice: false, readback: false, locale: "", microphonePermission: "", speechPermission: "" }),
  listen: async () => () => undefined,
  speak: async () => undefined,
  cancel: async () => undefined,
};

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

async function show(definition: unknown) {
  await act(async () => root.render(<StructuredCanvasView definition={definition} ownerKey={"/lib/notes.md\0id"} images={images} voice={voice} />));
}
const button = (text: string) => [...host.querySelectorAll("button")].find((each) => each.textContent === text)!;

describe("the structured canvas view", () => {
  it("draws the visible nodes, lists the steps and says local speech is unavailable", async () => {
    await show(walkthrough());
    expect(host.querySelector('[role=region]')!.getAttribute("aria-label")).toBe("Form scene");
    expect(host.querySelector('[data-node-id="done"]')).toBeNull();
    expect([...host.querySelectorAll('select[aria-label="Step"] option')].map((option) => option.textContent)).toEqual(["1 of 3 · Watch", "2 of 3 · Try it", "3 of 3 · Watch"]);
    expect(host.textContent).toContain("Local speech is unavailable on this device.");
    expect(host.querySelector<HTMLInputElement>("input[type=checkbox]")!.disabled).toBe(true);
    expect(button("Back").disabled).toBe(true);
  });

  it("takes the user's try-it action and finishes the step", async () => {
    await show(walkthrough());
    await act(async () => {
      const select = host.querySelector<HTMLSelectElement>('select[aria-label="Step"]')!;
      select.value = "1";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await act(async () => button("Play step").click());
    expect(host.textContent).toContain("Try the highlighted control, or skip this step.");
    await act(async () => button("Send").click());
    expect(host.querySelector('[data-node-id="done"]')!.textContent).toBe("Thanks");
    expect(button("Next").disabled).toBe(false);
  });

  it("shows the check's error for an invalid definition", async () => {
    await show({ ...walkthrough(), steps: [] });
    expect(host.querySelector("[role=alert]")!.textContent).not.toBe("");
  });
});

describe("dragging an item with the pointer", () => {
  // A card that goes in the tray, and a note that goes in the bin.
  const board = {
    version: 1, id: "sorting", title: "Sorting",
    scenes: [{
      id: "desk", title: "Desk", initialState: { placed: false, binned: false },
      nodes: [
        { id: "card", kind: "draggable", label: "Card" },
        { id: "note", kind: "draggable", label: "Note" },
        { id: "tray", kind: "dropzone", label: "Tray", accepts: ["card"], dropActionId: "place" },
        { id: "bin", kind: "dropzone", label: "Bin", accepts: ["note"], dropActionId: "throw" },
        { id: "in-tray", kind: "text", label: "Card in the tray", visibleWhen: { key: "placed", equals: true } },
      ],
      actions: [{ id: "place", key: "placed", value: true }, { id: "throw", key: "binned", value: true }],
    }],
    steps: [{ id: "sort", sceneId: "desk", narration: "Put the card in the tray.", highlight: ["tray"], cues: [], mode: "try", completeWhen: { key: "placed", equals: true } }],
  };
  const Pointer = typeof PointerEvent === "undefined" ? MouseEvent : PointerEvent;
  const node = (id: string) => host.querySelector<HTMLElement>(`[data-node-id="${id}"]`)!;
  const original = document.elementFromPoint;
  afterEach(() => {
    document.elementFromPoint = original;
  });

  /** Presses on `from`, and lets go `moved` pixels away over `over` (a node id, or nothing). */
  async function drag(from: string, over: string | null, moved = 60) {
    // The page has no layout here: the element under the pointer is told.
    document.elementFromPoint = () => (over === null ? document.body : node(over));
    await act(async () => void node(from).dispatchEvent(new Pointer("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: 10 })));
    await act(async () => void node(from).dispatchEvent(new Pointer("pointermove", { bubbles: true, clientX: 10 + moved, clientY: 10 })));
    await act(async () => void document.dispatchEvent(new Pointer("pointerup", { bubbles: true, button: 0, clientX: 10 + moved, clientY: 10 })));
  }

  it.each([
    ["over a drop zone that accepts it drops it there", "card", "tray", 60, true],
    ["over a drop zone for other items leaves it", "card", "bin", 60, false],
    ["over no drop zone leaves it", "card", null, 60, false],
    ["over the zone after moving less than a drag leaves it", "card", "tray", 3, false],
  ])("letting go of a dragged item %s", async (_case, from, over, moved, dropped) => {
    await show(board);
    await act(async () => button("Play step").click());
    await drag(from, over, moved);
    expect(node("in-tray") !== null).toBe(dropped);
    expect(host.textContent!.includes("Try the highlighted control, or skip this step.")).toBe(!dropped);
  });

  it("drops a selected item whose drag ended over its zone, and clears the selection", async () => {
    await show(board);
    await act(async () => button("Card").click());
    expect(host.textContent).toContain("Selected Card. Choose a destination to move it.");
    await drag("card", "tray");
    expect(node("in-tray")).not.toBeNull();
    expect(host.textContent).not.toContain("Choose a destination");
  });

  it("ends a drag the system cancelled without dropping", async () => {
    await show(board);
    document.elementFromPoint = () => node("tray");
    await act(async () => void node("card").dispatchEvent(new Pointer("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: 10 })));
    await act(async () => void document.dispatchEvent(new Pointer("pointercancel", { bubbles: true })));
    await act(async () => void document.dispatchEvent(new Pointer("pointerup", { bubbles: true, button: 0, clientX: 90, clientY: 10 })));
    expect(node("in-tray")).toBeNull();
  });
});

describe("a walkthrough's saved recording", () => {
  const AUDIO = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
  const narrated = {
    version: 1, id: "tour", title: "Tour",
    scenes: [{ id: "home", title: "Home", initialState: {}, nodes: [{ id: "intro", kind: "text", label: "Intro", text: "Hello there" }], actions: [] }],
    steps: [{ id: "first", sceneId: "home", narration: "Look.", highlight: [], cues: [], mode: "demonstrate" }],
    recording: { audioId: AUDIO, sections: [{ stepId: "first", sectionIndex: 0 }] },
  };
  const asset = (text: string, endSeconds = 2) => ({ durationSeconds: endSeconds, sections: [{ startSeconds: 0, endSeconds, title: "", text }], data: "UklGRg==" });

  async function useRecording(read: (audioId: string) => Promise<ReturnType<typeof asset>>) {
    await act(async () =>
      root.render(<StructuredCanvasView definition={narrated} ownerKey={"/lib/notes.md\0id"} images={images} voice={voice} readRecording={read} />),
    );
    const box = [...host.querySelectorAll("label")].find((label) => label.textContent === "Use saved recording")!.querySelector("input")!;
    await act(async () => box.click());
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  }

  it.each([
    ["whose section says other words than the step", asset("Something else.")],
    ["whose sections end before the recording does", { ...asset("Look."), durationSeconds: 9 }],
  ])("is refused when its asset is one %s", async (_case, loaded) => {
    await useRecording(async () => loaded);
    expect(host.querySelector("[role=alert]")?.textContent).toBe("Saved recording could not be loaded.");
    expect(host.querySelector('input[aria-label="Recording position"]')).toBeNull();
  });

  it("plays no step in the local voice once the recording is chosen, while it is still loading", async () => {
    const spoken: string[] = [];
    const speaking = {
      ...voice,
      status: async () => ({ ...(await voice.status()), supported: true, readback: true }),
      speak: async (_session: string, _owner: string, text: string) => void spoken.push(text),
    };
    await act(async () =>
      root.render(<StructuredCanvasView definition={narrated} ownerKey={"/lib/notes.md\0id"} images={images} voice={speaking} readRecording={() => new Promise(() => undefined)} />),
    );
    const box = (text: string) => [...host.querySelectorAll("label")].find((label) => label.textContent === text)!.querySelector("input")!;
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(box("Speak steps").disabled).toBe(false);
    await act(async () => box("Speak steps").click());
    await act(async () => box("Use saved recording").click());
    expect(box("Speak steps").checked).toBe(false);
    await act(async () => button("Play step").click());
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(spoken).toEqual([]);
  });

  it("is used when its asset matches the walkthrough", async () => {
    await useRecording(async () => asset("Look."));
    expect(host.querySelector("[role=alert]")).toBeNull();
    expect(host.querySelector('input[aria-label="Recording position"]')).not.toBeNull();
  });
});
