// A small walkthrough: a sign-up form with a name field, a submit button that
// reveals a confirmation, and a drag of a card into a tray on a second scene.
import type { CanvasDefinition } from "../../../src/model/canvas/definition";

export const IMAGE_A = "3f2b8c1e-9a4d-4e2f-8b1a-0c5d6e7f8a9b";
export const IMAGE_B = "7a1c2d3e-4f5a-4b6c-9d7e-8f9a0b1c2d3e";

export function walkthrough(): CanvasDefinition {
  return {
    version: 1,
    id: "signup-tour",
    title: "Sign up",
    scenes: [
      {
        id: "form",
        title: "Form",
        initialState: { name: "", sent: false },
        nodes: [
          { id: "root", kind: "stack", label: "Form" },
          { id: "name", parentId: "root", kind: "input", label: "Name", stateKey: "name" },
          { id: "send", parentId: "root", kind: "button", label: "Send", actionId: "submit" },
          { id: "done", parentId: "root", kind: "text", label: "Thanks", visibleWhen: { key: "sent", equals: true } },
          { id: "logo", kind: "image", label: "Logo", imageId: IMAGE_A },
        ],
        actions: [{ id: "submit", key: "sent", value: true }],
      },
      {
        id: "board",
        title: "Board",
        initialState: { placed: false },
        nodes: [
          { id: "card", kind: "draggable", label: "Card" },
          { id: "tray", kind: "dropzone", label: "Tray", accepts: ["card"], dropActionId: "place" },
          { id: "photos", kind: "gallery", label: "Photos", items: [
            { id: "one", imageId: IMAGE_B, title: "One" },
            { id: "two", imageId: IMAGE_A, title: "Two", caption: "Again" },
          ] },
        ],
        actions: [{ id: "place", key: "placed", value: true }],
      },
    ],
    steps: [
      {
        id: "type-name", sceneId: "form", narration: "Type your name.", highlight: ["name"], mode: "demonstrate",
        cues: [
          { type: "cursorMove", targetId: "name", durationMs: 300 },
          { type: "input", targetId: "name", value: "Ada" },
        ],
        completeWhen: { key: "name", equals: "Ada" },
      },
      {
        id: "press-send", sceneId: "form", narration: "Now press Send yourself.", highlight: ["send"], mode: "try",
        cues: [], completeWhen: { key: "sent", equals: true },
        speechCues: [{ start: 10, length: 4, targetId: "send" }],
      },
      {
        id: "drag-card", sceneId: "board", narration: "Drag the card.", highlight: [], mode: "demonstrate",
        cues: [{ type: "drag", targetId: "tray", sourceId: "card", atMs: 100 }],
        completeWhen: { key: "placed", equals: true },
      },
    ],
  };
}
