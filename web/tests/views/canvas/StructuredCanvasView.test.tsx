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
