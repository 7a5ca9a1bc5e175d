// The read-only snapshot and the movie of a structured Canvas, read back with
// the browser's own parser: what is shown, in which mock state, and the limits.
import { describe, expect, it } from "vitest";

import {
  CUES_BEYOND_SECTION, MOVIE_LIMITS, MOVIE_STYLE, MOVIE_TOO_LARGE, NO_SLIDES, SNAPSHOT_STYLE, SNAPSHOT_TOO_LARGE, canvasMovie, canvasSnapshot,
} from "../../../src/model/canvas";
import type { CanvasDefinition } from "../../../src/model/canvas/types";
import { IMAGE_A, IMAGE_B, walkthrough } from "./fixture";

const parsed = (html: string) => new DOMParser().parseFromString(html, "text/html");
const text = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((node) => node.textContent);

function collection(images: number): CanvasDefinition {
  const ids = [IMAGE_A, IMAGE_B, "5d6e7f8a-9b0c-4d1e-8f2a-3b4c5d6e7f8a"];
  return {
    version: 1, id: "album", title: "Album", presentation: "collection",
    scenes: [{
      id: "shelf", title: "Shelf", initialState: {}, actions: [],
      nodes: images === 0 ? [{ id: "note", kind: "text", label: "Empty" }]
        : [
          { id: "cover", kind: "image", label: "Cover", imageId: ids[0]!, text: "Front" },
          { id: "rest", kind: "gallery", label: "Rest", items: ids.slice(1, images).map((imageId, index) => ({ id: `item-${index}`, imageId, title: `Item ${index}` })) },
        ].filter((node) => node.kind === "image" || (node.items?.length ?? 0) > 0) as CanvasDefinition["scenes"][0]["nodes"],
    }],
    steps: [{ id: "view", sceneId: "shelf", narration: "Browse.", highlight: [], cues: [], mode: "demonstrate" }],
  };
}

/** The walkthrough with its try step demonstrated, so every step's cues reach their condition. */
function demonstrated(): CanvasDefinition {
  const definition = walkthrough();
  definition.steps[1]!.cues = [{ type: "activate", targetId: "send" }];
  return definition;
}

describe("the read-only snapshot", () => {
  it("shows every scene before the first step that uses it, lazily loaded, with the steps listed", () => {
    const shot = canvasSnapshot(demonstrated(), { title: "Sign <up>" });
    const doc = parsed(shot.html);
    expect(text(doc, "h1")).toEqual(["Sign <up>"]);
    expect(doc.querySelector("header p")!.textContent).toBe(
      "Read-only snapshot · Starting view of each scene and walkthrough step descriptions. Interactive playback is available in Velmar.");
    expect([...doc.querySelectorAll("section.snapshot-scene")].map((s) => s.getAttribute("aria-label"))).toEqual(["Form", "Board"]);
    // The form as it starts: empty name, the thanks line hidden.
    expect(doc.querySelector(".snapshot-input")!.textContent).toBe("\u00a0");
    expect(doc.body.textContent).not.toContain("Thanks");
    // The board is first used by the third step: the first two steps' cues do not touch it.
    expect(text(doc, "section[aria-label='Photos collection'] > p")).toEqual(["2 items"]);
    expect(doc.querySelectorAll(".snapshot-gallery figure")).toHaveLength(2);
    expect([...doc.querySelectorAll("img")].every((img) => img.getAttribute("loading") === "lazy")).toBe(true);
    expect(text(doc, "section[aria-label='Walkthrough steps'] li")).toEqual(["Watch Type your name.", "Try it Now press Send yourself.", "Watch Drag the card."]);
    expect(shot.imageIds).toEqual([IMAGE_A, IMAGE_B]);
    expect(shot).toMatchObject({ css: SNAPSHOT_STYLE, scope: "authored-snapshot", liveUserState: false });
    expect(shot).not.toHaveProperty("stepIndex");
  });

  it("shows one step's scene in the state before it, with its highlight and narration", () => {
    const shot = canvasSnapshot(walkthrough(), { title: "Sign up", stepIndex: 1 });
    const doc = parsed(shot.html);
    expect(shot).toMatchObject({ stepIndex: 1, sceneId: "form" });
    expect(doc.querySelectorAll("section.snapshot-scene")).toHaveLength(1);
    expect(doc.querySelector(".snapshot-input")!.textContent).toBe("Ada");
    expect(doc.querySelector("button")!.getAttribute("style")).toContain("outline:2px dashed var(--accent)");
    expect(doc.querySelector("button")!.hasAttribute("disabled")).toBe(true);
    expect(text(doc, "p.snapshot-caption")).toEqual(["Now press Send yourself."]);
    expect(doc.querySelector("header p")!.textContent).toBe(
      "Read-only snapshot · Authored view before step 2. Galleries start at item 1. Live input and cursor timing are not captured.");
    expect(doc.querySelector("img")!.hasAttribute("loading")).toBe(false);
    expect(shot.imageIds).toEqual([IMAGE_A]);
  });

  it("shows only the first three gallery items of a step, and every item otherwise", () => {
    const definition = collection(1);
    const gallery = { id: "many", kind: "gallery" as const, label: "Many", items: Array.from({ length: 5 }, (_, i) => ({ id: `i${i}`, imageId: i % 2 ? IMAGE_A : IMAGE_B, title: `Shot ${i}` })) };
    definition.scenes[0]!.nodes = [gallery];
    for (const [stepIndex, shown, viewport] of [[0, 3, true], [undefined, 5, false]] as const) {
      const doc = parsed(canvasSnapshot(definition, { title: "Album", stepIndex }).html);
      expect(doc.querySelectorAll(".snapshot-gallery figure")).toHaveLength(shown);
      expect(doc.querySelector(".snapshot-gallery")!.classList.contains("snapshot-gallery-viewport")).toBe(viewport);
      expect(text(doc, "section[aria-label='Many collection'] > p")).toEqual(["5 items"]);
    }
    const whole = parsed(canvasSnapshot(definition, { title: "Album" }).html);
    expect(whole.querySelector("header p")!.textContent).toBe("Read-only snapshot · All collection items. Search and saved favorites are available in Velmar.");
    expect(whole.querySelector("section[aria-label='Walkthrough steps']")).toBeNull();
  });

  it("draws a diagram at the fixed geometry and marks tone and selection", () => {
    const definition = walkthrough();
    definition.scenes[0]!.initialState.sent = true;
    definition.scenes[0]!.nodes.push(
      { id: "flow", kind: "diagram", label: "Flow", tone: "muted", graph: { nodes: [{ id: "a", label: "Start", x: 10, y: 20 }, { id: "b", label: "End", x: 50, y: 40 }], edges: [{ id: "e", from: "a", to: "b", label: "then" }] } },
      { id: "pick", kind: "button", label: "Pick", actionId: "submit", selectedWhen: { key: "sent", equals: true } },
    );
    const doc = parsed(canvasSnapshot(definition, { title: "T" }).html);
    const rect = doc.querySelector("rect")!;
    expect([rect.getAttribute("x"), rect.getAttribute("y"), rect.getAttribute("width"), rect.getAttribute("height"), rect.getAttribute("rx")]).toEqual(["60", "70", "80", "40", "6"]);
    const labels = [...doc.querySelectorAll("svg text")].map((t) => [t.textContent, t.getAttribute("x"), t.getAttribute("y")]);
    expect(labels).toEqual([["then", "200", "105"], ["Start", "100", "94"], ["End", "300", "134"]]);
    const line = doc.querySelector("line")!;
    expect([line.getAttribute("x1"), line.getAttribute("y1"), line.getAttribute("x2"), line.getAttribute("y2")]).toEqual(["100", "90", "300", "130"]);
    expect(doc.querySelector("figure:has(svg)")!.getAttribute("style")).toBe("color:var(--text-muted)");
    expect(doc.querySelector("button.snapshot-selected")!.textContent).toBe("Pick");
  });

  it("escapes authored text so it stays text", () => {
    const definition = walkthrough();
    definition.scenes[0]!.nodes[3]!.label = `<img src=x onerror="alert(1)">'&`;
    definition.scenes[0]!.initialState.sent = true;
    const doc = parsed(canvasSnapshot(definition, { title: `"><script>alert(1)</script>` }).html);
    expect(doc.querySelector("script")).toBeNull();
    expect(doc.querySelectorAll("img")).toHaveLength(3);
    expect(doc.body.textContent).toContain(`<img src=x onerror="alert(1)">'&`);
    expect(doc.querySelector("h1")!.textContent).toBe(`"><script>alert(1)</script>`);
  });

  it("refuses markup above 1 MiB and a step outside the walkthrough", () => {
    const definition = walkthrough();
    definition.scenes[0]!.nodes.push(...Array.from({ length: 60 }, (_, i) => ({ id: `amp-${i}`, kind: "text" as const, label: "x", text: "&".repeat(4_000) })));
    expect(() => canvasSnapshot(definition, { title: "T" })).toThrow(SNAPSHOT_TOO_LARGE);
    expect(() => canvasSnapshot(walkthrough(), { title: "T", stepIndex: 3 })).toThrow("Invalid walkthrough step.");
  });
});

describe("the movie", () => {
  it("shows each image of a collection for four seconds", () => {
    const movie = canvasMovie(collection(3));
    expect(movie).toMatchObject({ durationMs: 12_000, frameCount: 3, css: MOVIE_STYLE });
    const frames = [...parsed(movie.html).querySelectorAll("main.canvas-movie > section.movie-frame")];
    expect(frames.map((frame) => [frame.getAttribute("aria-label"), frame.getAttribute("style")])).toEqual([
      ["Frame state 1", "animation-delay:0s;animation-duration:4s"],
      ["Frame state 2", "animation-delay:4s;animation-duration:4s"],
      ["Frame state 3", "animation-delay:8s;animation-duration:4s"],
    ]);
    expect(text(frames[0]!, "figcaption")).toEqual(["CoverFront"]);
    expect(() => canvasMovie(collection(0))).toThrow(NO_SLIDES);
  });

  it("plays the route with a still frame before each cue, a cursor frame for it and a final still", () => {
    const movie = canvasMovie(demonstrated());
    const frames = [...parsed(movie.html).querySelectorAll("section.movie-frame")];
    const timing = frames.map((frame) => [frame.getAttribute("style")!.replace(/animation-(delay|duration):/g, ""), frame.getAttribute("data-movie-cursor"), frame.getAttribute("data-movie-from")]);
    expect(timing).toEqual([
      ["0s;0.3s", "name", ""], ["0.3s;0.18s", "name", "name"], ["0.48s;2.52s", null, null],
      ["3s;0.18s", "send", ""], ["3.18s;2.82s", null, null],
      ["6s;0.1s", null, null], ["6.1s;0.6s", "tray", "card"], ["6.7s;2.3s", null, null],
    ]);
    expect(movie).toMatchObject({ durationMs: 9_000, frameCount: 8, imageIds: [IMAGE_A, IMAGE_B] });
    const drag = frames[6]!;
    expect([drag.getAttribute("data-movie-start"), drag.getAttribute("data-movie-duration"), drag.querySelector(".movie-cursor")!.textContent]).toEqual(["6100", "600", "↖"]);
    expect(drag.querySelector("[data-movie-node='tray']")!.getAttribute("style")).toContain("outline");
    // Each cue's action shows from the frame after it: the name typed, then the thanks line.
    expect(frames[1]!.querySelector(".snapshot-input")!.textContent).toBe("\u00a0");
    expect(frames[2]!.querySelector(".snapshot-input")!.textContent).toBe("Ada");
    expect(frames[4]!.textContent).toContain("Thanks");
    expect(text(frames[0]!, "h1")).toEqual(["Sign up"]);
    expect(text(frames[0]!, "p.snapshot-caption")).toEqual(["Type your name."]);
  });

  it("follows the first branch that holds and lengthens a step for its narration", () => {
    const definition = demonstrated();
    definition.steps[0]!.branches = [{ when: { key: "name", equals: "Ada" }, stepId: "drag-card" }];
    definition.steps[0]!.narration = Array.from({ length: 10 }, () => "word").join(" ");
    const movie = canvasMovie(definition);
    expect(movie.durationMs).toBe(4_000 + 3_000);
    expect(parsed(movie.html).body.textContent).not.toContain("Now press Send yourself.");
  });

  it("times each step by its recording section when there is one", () => {
    const sections = [{ startSeconds: 0, endSeconds: 2 }, { startSeconds: 2, endSeconds: 3.5 }, { startSeconds: 3.5, endSeconds: 5 }];
    expect(canvasMovie(demonstrated(), { sections }).durationMs).toBe(5_000);
    const short = [{ startSeconds: 0, endSeconds: 0.4 }, ...sections.slice(1)];
    expect(() => canvasMovie(demonstrated(), { sections: short })).toThrow(CUES_BEYOND_SECTION);
  });

  it.each([
    ["a try step whose cues do not reach its condition", () => walkthrough(), "Step press-send needs demonstration cues that reach its completion condition before video export."],
    ["more than ten minutes", () => {
      const definition = demonstrated();
      definition.steps.forEach((step) => { step.narration = "word ".repeat(800).trim(); });
      return definition;
    }, MOVIE_LIMITS],
    ["more than 1,000 frames", () => {
      const definition = demonstrated();
      definition.steps = Array.from({ length: 30 }, (_, i) => ({
        id: `move-${i}`, sceneId: "form", narration: "Move.", highlight: [], mode: "demonstrate" as const,
        cues: Array.from({ length: 40 }, () => ({ type: "cursorMove" as const, targetId: "name", durationMs: 10 })),
      }));
      return definition;
    }, MOVIE_LIMITS],
    ["markup above 1 MiB", () => {
      const definition = demonstrated();
      definition.scenes[0]!.nodes.push({ id: "amp", kind: "text", label: "x", text: "&".repeat(4_000) });
      definition.steps = Array.from({ length: 20 }, (_, i) => ({
        id: `move-${i}`, sceneId: "form", narration: "Move.", highlight: [], mode: "demonstrate" as const,
        cues: [{ type: "cursorMove" as const, targetId: "name", durationMs: 10, atMs: 100 }, { type: "cursorMove" as const, targetId: "send", durationMs: 10, atMs: 200 }],
      }));
      return definition;
    }, MOVIE_TOO_LARGE],
  ])("refuses %s", (_name, make, message) => {
    expect(() => canvasMovie(make())).toThrow(message);
  });
});
