import { describe, expect, it } from "vitest";
import { canvasImageIds, type CanvasDefinition } from "../../../src/model/canvas/definition";
import { declassifyCanvas, publicCanvasImageId } from "../../../src/model/canvas/declassify";
import { portableCanvasHtml, portableNonce } from "../../../src/model/canvas/portable/portableCanvasFile";
import { checkWalkthroughRecording, type WalkthroughRecording } from "../../../src/model/canvas/recording";
import { IMAGE_A, IMAGE_B, walkthrough } from "./fixture";

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const NONCE = "0123456789abcdef0123456789abcdef";
const FIRST = publicCanvasImageId(0);
const SECOND = publicCanvasImageId(1);

function shared(): CanvasDefinition {
  const definition = walkthrough();
  definition.recording = { audioId: IMAGE_B, sections: definition.steps.map((step, index) => ({ stepId: step.id, sectionIndex: index })) };
  return declassifyCanvas(definition).definition;
}

describe("declassified canvas", () => {
  it("drops the recording, takes the shared id and numbers each distinct image once, in order", () => {
    const { definition, privateIds } = declassifyCanvas({ ...walkthrough(), recording: { audioId: IMAGE_B, sections: walkthrough().steps.map((s, i) => ({ stepId: s.id, sectionIndex: i })) } });
    expect(definition.recording).toBeUndefined();
    expect(definition.id).toBe("shared-canvas");
    expect(FIRST).toBe("00000000-0000-4000-8000-000000000001");
    expect(canvasImageIds(definition)).toEqual([FIRST, SECOND]);
    const gallery = definition.scenes[1]!.nodes[2]!.items!;
    expect(gallery.map((item) => item.imageId)).toEqual([SECOND, FIRST]);
    expect(privateIds).toEqual(new Map([[FIRST, IMAGE_A], [SECOND, IMAGE_B]]));
    expect(publicCanvasImageId(999_999_999_998)).toBe("00000000-0000-4000-8000-999999999999");
  });
});

describe("portable canvas file", () => {
  it("lays out the page in its fixed order and embeds the definition and images so they read back", () => {
    const definition = shared();
    definition.title = `Tom & "Jerry" <show>`;
    definition.steps[0]!.narration = "Type </script><script>alert(1)</script>\u2028 now.";
    const page = portableCanvasHtml(definition, { [FIRST]: PNG, [SECOND]: PNG }, NONCE);
    expect(page.startsWith('<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>Tom &amp; &quot;Jerry&quot; &lt;show&gt;</title>')).toBe(true);
    expect(page).toContain(`<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'nonce-${NONCE}'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'"><style>`);
    expect(page).toContain('</style></head><body><main id="canvas-root"></main><noscript>Enable JavaScript to use this interactive Canvas.</noscript><script nonce="' + NONCE + '">');
    expect(page.endsWith("document.getElementById('canvas-root'));</script></body></html>")).toBe(true);
    expect(page.match(/<\/script/g)).toHaveLength(1);
    expect(page).toContain("\\u003c/script\\u003e");
    expect(page).toContain("\\u2028");

    const call = /globalThis\.velmarMountCanvas\((\{.*\}),(\{.*\}),document\.getElementById\('canvas-root'\)\);<\/script>/.exec(page)!;
    expect(JSON.parse(call[1]!)).toEqual(definition);
    expect(JSON.parse(call[2]!)).toEqual({ [FIRST]: PNG, [SECOND]: PNG });
  });

  it.each<[string, Record<string, string>, string, string]>([
    ["a short nonce", { [FIRST]: PNG, [SECOND]: PNG }, NONCE.slice(1), "Invalid Canvas playback nonce."],
    ["a capital nonce", { [FIRST]: PNG, [SECOND]: PNG }, NONCE.toUpperCase(), "Invalid Canvas playback nonce."],
    ["a missing image", { [FIRST]: PNG }, NONCE, "Portable Canvas images do not match the reviewed definition."],
    ["an image that is no data URL", { [FIRST]: PNG, [SECOND]: "https://example.com/a.png" }, NONCE, "Portable Canvas images do not match the reviewed definition."],
    ["an unused image", { [FIRST]: PNG, [SECOND]: PNG, [publicCanvasImageId(2)]: PNG }, NONCE, "Portable Canvas images do not match the reviewed definition."],
    ["an image with no data", { [FIRST]: PNG, [SECOND]: "data:image/png;base64," }, NONCE, "Portable Canvas images do not match the reviewed definition."],
    ["an image whose base64 is cut short", { [FIRST]: PNG, [SECOND]: PNG.slice(0, -3) }, NONCE, "Portable Canvas images do not match the reviewed definition."],
  ])("refuses %s", (_name, images, nonce, message) => {
    expect(() => portableCanvasHtml(shared(), images, nonce)).toThrow(message);
  });

  it("refuses a definition that still holds a recording", () => {
    const definition = walkthrough();
    definition.recording = { audioId: IMAGE_B, sections: definition.steps.map((step, index) => ({ stepId: step.id, sectionIndex: index })) };
    expect(() => portableCanvasHtml(definition, { [IMAGE_A]: PNG, [IMAGE_B]: PNG }, NONCE))
      .toThrow("Portable playback accepts only the declassified script, without managed recordings.");
  });

  it("makes a new 32-character hex nonce each time", () => {
    const [one, two] = [portableNonce(), portableNonce()];
    expect(one).toMatch(/^[0-9a-f]{32}$/);
    expect(one).not.toBe(two);
  });

  it("plays by itself in a page with no application: a try step finishes when the user presses the button", () => {
    const page = portableCanvasHtml(shared(), { [FIRST]: PNG, [SECOND]: PNG }, NONCE);
    const frame = document.createElement("iframe");
    document.body.append(frame);
    try {
      const view = frame.contentWindow!;
      const doc = view.document;
      doc.open();
      doc.write(page);
      doc.close();
      const buttonNamed = (text: string) => [...doc.querySelectorAll("button")].find((b) => b.textContent === text)!;
      expect(doc.querySelector("h1")?.textContent).toBe(shared().title);
      expect(doc.querySelector(".portable-surface")?.getAttribute("aria-label")).toBe("Form scene");
      expect([...doc.querySelectorAll("option")].map((o) => o.textContent)).toEqual(["1 · Watch", "2 · Try it", "3 · Watch"]);
      const select = doc.querySelector("select")!;
      select.value = "1";
      select.dispatchEvent(new (view as unknown as { Event: typeof Event }).Event("change"));
      buttonNamed("Play step").click();
      expect(buttonNamed("Pause")).toBeDefined();
      expect(doc.querySelector("[data-node-id=send]")?.classList.contains("portable-highlight")).toBe(true);
      expect(doc.querySelector("[data-node-id=done]")).toBeNull();
      buttonNamed("Send").click();
      expect(doc.querySelector("[data-node-id=done]")?.textContent).toBe("Thanks");
      expect(buttonNamed("Next").disabled).toBe(false);
      buttonNamed("Next").click();
      expect(doc.querySelector(".portable-surface")?.getAttribute("aria-label")).toBe("Board scene");
      expect(doc.querySelector("img")?.getAttribute("src")).toBe(PNG);
    } finally {
      frame.remove();
    }
  });

  it("shows a collection's gallery three items at a time, searches title and caption, filters favourites, and lays out its diagram", () => {
    const images = Array.from({ length: 5 }, (_, index) => publicCanvasImageId(index));
    const collection: CanvasDefinition = {
      version: 1, id: "shared-canvas", title: "Pictures", presentation: "collection",
      scenes: [{ id: "all", title: "All", initialState: {}, actions: [], nodes: [
        { id: "photos", kind: "gallery", label: "Photos",
          items: images.map((imageId, index) => ({ id: `p${index}`, imageId, title: `Photo ${index}`, ...(index === 4 ? { caption: "At the BEACH" } : {}) })) },
        { id: "map", kind: "diagram", label: "Map",
          graph: { nodes: [{ id: "a", label: "A", x: 10, y: 20 }, { id: "b", label: "B", x: 50, y: 60 }], edges: [{ id: "ab", from: "a", to: "b", label: "go" }] } },
      ] }],
      steps: [{ id: "look", sceneId: "all", narration: "Look.", highlight: [], cues: [], mode: "demonstrate" }],
    };
    const frame = document.createElement("iframe");
    document.body.append(frame);
    try {
      const view = frame.contentWindow! as unknown as Window & typeof globalThis;
      const doc = view.document;
      doc.open();
      doc.write(portableCanvasHtml(collection, Object.fromEntries(images.map((id) => [id, PNG])), NONCE));
      doc.close();
      const shown = () => [...doc.querySelectorAll(".portable-gallery figcaption strong")].map((title) => title.textContent);
      const count = () => [...doc.querySelectorAll("p")].map((line) => line.textContent).find((text) => text?.endsWith("choices stay in this browser session"));
      const field = (selector: string) => doc.querySelector<HTMLInputElement>(selector)!;
      const type = (selector: string, value: string) => {
        field(selector).value = value;
        field(selector).dispatchEvent(new view.Event("input"));
      };
      expect(doc.querySelector<HTMLElement>(".portable-controls")!.hidden).toBe(true);
      expect([shown(), count()]).toEqual([["Photo 0", "Photo 1", "Photo 2"], "5 items · choices stay in this browser session"]);

      expect(field("input[type=range]").getAttribute("aria-label")).toBe("Photos position");
      type("input[type=range]", "2");
      expect(shown()).toEqual(["Photo 2", "Photo 3", "Photo 4"]);

      // The caption matches whatever its case, and the search field keeps focus and caret across the redraw.
      field("input[type=search]").focus();
      field("input[type=search]").setSelectionRange(0, 0);
      type("input[type=search]", "beach");
      expect([shown(), count()]).toEqual([["Photo 4"], "1 items · choices stay in this browser session"]);
      expect([doc.activeElement?.getAttribute("aria-label"), field("input[type=search]").selectionStart]).toEqual(["Search Photos", 5]);
      type("input[type=search]", "");

      const star = () => doc.querySelector<HTMLButtonElement>('button[aria-label="Favorite Photo 1"]')!;
      expect(star().textContent).toBe("☆");
      star().click();
      expect(star().textContent).toBe("★");
      [...doc.querySelectorAll("label")].find((label) => label.textContent === " Favorites only")!.querySelector("input")!.click();
      expect(shown()).toEqual(["Photo 1"]);

      const drawing = doc.querySelector("svg")!;
      expect(drawing.getAttribute("viewBox")).toBe("0 0 600 300");
      expect([...drawing.querySelectorAll("rect")].map((box) => [box.getAttribute("x"), box.getAttribute("y"), box.getAttribute("width"), box.getAttribute("height")]))
        .toEqual([["60", "70", "80", "40"], ["260", "150", "80", "40"]]);
      expect([...drawing.querySelectorAll("text")].map((label) => [label.textContent, label.getAttribute("x"), label.getAttribute("y")]))
        .toEqual([["go", "200", "125"], ["A", "100", "94"], ["B", "300", "174"]]);
      const line = drawing.querySelector("line")!;
      expect(["x1", "y1", "x2", "y2"].map((name) => line.getAttribute(name))).toEqual(["100", "90", "300", "170"]);
    } finally {
      frame.remove();
    }
  });
});

describe("narration recording check", () => {
  const definition = () => ({ ...walkthrough(), recording: { audioId: IMAGE_B, sections: walkthrough().steps.map((step, index) => ({ stepId: step.id, sectionIndex: index })) } });
  const recording = (): WalkthroughRecording => ({
    id: IMAGE_B,
    durationSeconds: 6,
    sections: walkthrough().steps.map((step, index) => ({ text: step.narration, startSeconds: index * 2, endSeconds: index * 2 + 2 })),
  });

  it("takes a recording that matches, including a start 0.01 s after the previous end", () => {
    const shifted = recording();
    shifted.sections[1]!.startSeconds = 2.01;
    expect(checkWalkthroughRecording(definition(), shifted)).toBe(shifted);
  });

  it.each<[string, (r: WalkthroughRecording) => void, string]>([
    ["another id", (r) => { r.id = IMAGE_A; }, "Recording does not match this walkthrough."],
    ["a duration over 600 s", (r) => { r.durationSeconds = 600.5; }, "Recording does not match this walkthrough."],
    ["a missing section", (r) => { r.sections.pop(); }, "Recording does not match this walkthrough."],
    ["a second section 0.02 s late", (r) => { r.sections[1]!.startSeconds = 2.02; }, "Recording sections must match the step text and timing. Reuse the correct recording or update the script explicitly."],
    ["other text", (r) => { r.sections[0]!.text = "Something else."; }, "Recording sections must match the step text and timing. Reuse the correct recording or update the script explicitly."],
    ["cues longer than their section", (r) => { r.sections[0]!.endSeconds = 0.4; r.sections[1]!.startSeconds = 0.4; }, "Step cues extend beyond their recording section."],
    ["a last section ending early", (r) => { r.durationSeconds = 6.5; }, "Recording duration does not match its sections."],
    // A script edited after recording says so, even where an earlier section is also too short for its cues.
    ["cues too long for one section and another step's text changed", (r) => {
      r.sections[0]!.endSeconds = 0.4; r.sections[1]!.startSeconds = 0.4; r.sections[2]!.text = "Something else.";
    }, "Recording sections must match the step text and timing. Reuse the correct recording or update the script explicitly."],
  ])("refuses %s", (_name, change, message) => {
    const given = recording();
    change(given);
    expect(() => checkWalkthroughRecording(definition(), given)).toThrow(message);
  });

  it("needs a definition that references a recording", () => {
    expect(() => checkWalkthroughRecording(walkthrough(), recording())).toThrow("This walkthrough does not reference a recording.");
  });
});
