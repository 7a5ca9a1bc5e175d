// A structured creation opened from the document's Resources with the real
// pointer: the Canvas takes it (not the first creation it lists), and an
// item of its scene dragged with the held button onto its drop zone lands
// there, as the walkthrough's try-it step asks.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { designFileText } from "../src/model/canvas/designFile";
import type { CanvasDefinition } from "../src/model/canvas/definition";
import { AppSession } from "./app_session";
import { appStatePath, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";
import { waitCanvas as waitFor } from "./canvas_wait";

// The first sorts first in the folder, so the Canvas would show it unasked.
const FIRST_ID = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
const BOARD_ID = "9a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
const WAIT_MS = 30_000;

const board: CanvasDefinition = {
  version: 1, id: "sorting", title: "Sorting",
  scenes: [{
    id: "desk", title: "Desk", initialState: { placed: false },
    nodes: [
      { id: "desk-row", kind: "stack", label: "Desk", direction: "row" },
      { id: "card", parentId: "desk-row", kind: "draggable", label: "Card" },
      { id: "tray", parentId: "desk-row", kind: "dropzone", label: "Tray", text: "drop here", accepts: ["card"], dropActionId: "place" },
      { id: "in-tray", kind: "text", label: "Card in the tray", visibleWhen: { key: "placed", equals: true } },
    ],
    actions: [{ id: "place", key: "placed", value: true }],
  }],
  steps: [{ id: "sort", sceneId: "desk", narration: "Put the card in the tray.", highlight: ["tray"], cues: [], mode: "try", completeWhen: { key: "placed", equals: true } }],
} as CanvasDefinition;

describe("a structured creation opened from Resources", () => {
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    const lib = seedLibrary("velmar-canvas-resource-");
    const plan = join(lib.alpha, "Plan.md");
    const designs = join(lib.alpha, "Plan", "Designs");
    mkdirSync(designs, { recursive: true });
    writeFileSync(join(lib.alpha, "Plan", ".velmar-resources"), "velmar-resource-folder/v1\n");
    const at = "2026-01-02T00:00:00.000Z";
    const common = { sourcePaths: [plan], createdAt: at, updatedAt: at };
    writeFileSync(join(designs, `${FIRST_ID}.md`), designFileText({ version: 1, id: FIRST_ID, title: "Poster", html: "<h1>Poster</h1>", css: "", ...common }));
    const boardFile = join(designs, `${BOARD_ID}.md`);
    writeFileSync(boardFile, designFileText({ version: 2, id: BOARD_ID, title: "Board", html: "", css: "", structured: board, ...common }));
    writeFileSync(
      plan,
      `---\nresources:\n  - id: res-board\n    type: file\n    title: Board\n    url: ${boardFile}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Plan\n\nthe plan\n`,
    );
    const saved = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    saved.data = { ...saved.data, showRightPanel: true, rightPanelTabbed: true, rightPanelTab: "resources" };
    writeFileSync(appStatePath(lib.home), JSON.stringify(saved));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
  }, 180_000);

  afterAll(async () => session?.quit());

  const waitCanvas = (probe: () => Promise<unknown>, what: string) => waitFor(session, probe, what, WAIT_MS);

  it("opens the creation the resource names in the Canvas", async () => {
    await window.clickText(".panel-resource .panel-resource-title", "Board");
    await waitCanvas(() => session.execute(`return document.querySelector(".canvas-workspace select")?.selectedOptions[0]?.textContent === "Board";`), "the named creation selected");
    await waitCanvas(() => session.execute(`return document.querySelector('[data-node-id="card"]') !== null;`), "the structured scene drawn");
  }, 120_000);

  it("drops the card dragged onto the tray with the held button", async () => {
    expect(await session.execute(`return document.querySelector('[data-node-id="in-tray"]');`)).toBeNull();
    await window.drag('[data-node-id="card"]', '[data-node-id="tray"]');
    await waitCanvas(() => session.execute(`return document.querySelector('[data-node-id="in-tray"]')?.textContent === "Card in the tray";`), "the card in the tray");
  }, 120_000);
});
