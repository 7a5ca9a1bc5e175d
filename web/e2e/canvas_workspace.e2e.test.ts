// A document's Canvas in the running app, used with the real pointer and
// keyboard under a window manager: an HTML creation saved beside the
// document shows in the isolated frame, where its own script never runs and
// nothing it names on the network is fetched (a loopback listener stands in
// for the network). Then its title is edited and saved, and the design file
// on disk has it.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { designFileText } from "../src/model/canvas/designFile";
import { AppSession, ELEMENT, until } from "./app_session";
import { seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";
import { waitCanvas as waitFor } from "./canvas_wait";

const DESIGN_ID = "3f2a6c1e-8b4d-4e9a-9c7b-1d2e3f4a5b6c";
const WAIT_MS = 30_000;

describe("the Canvas workspace", () => {
  let server: Server;
  const requests: string[] = [];
  let session: AppSession;
  let window: RealWindow;
  let designFile: string;

  beforeAll(async () => {
    server = createServer((req, res) => {
      requests.push(req.url ?? "");
      res.writeHead(204).end();
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const lib = seedLibrary("velmar-canvas-workspace-");
    const plan = join(lib.alpha, "Plan.md");
    const designs = join(lib.alpha, "Plan", "Designs");
    mkdirSync(designs, { recursive: true });
    // The document's companion folder, as Velmar marks the folders it manages.
    writeFileSync(join(lib.alpha, "Plan", ".velmar-resources"), "velmar-resource-folder/v1\n");
    designFile = join(designs, `${DESIGN_ID}.md`);
    const at = "2026-01-02T00:00:00.000Z";
    writeFileSync(
      designFile,
      designFileText({
        version: 1,
        id: DESIGN_ID,
        title: "Poster",
        html: `<h1>Canvas hello</h1><img alt="remote" src="${base}/img.png"><script>document.title = "script ran"; fetch("${base}/script");</script>`,
        css: `@keyframes glow{to{opacity:.4}} h1{animation:glow 1.5s linear;background:url(${base}/background.png)}`,
        sourcePaths: [plan],
        createdAt: at,
        updatedAt: at,
      }),
    );
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
  }, 180_000);

  afterAll(async () => {
    await session?.quit();
    await new Promise((resolve) => server?.close(resolve));
  });

  const waitCanvas = (probe: () => Promise<unknown>, what: string) => waitFor(session, probe, what, WAIT_MS);

  const inPreview = async <T,>(script: string): Promise<T> => {
    const frame = await until(() => session.find(".canvas-workspace-preview iframe"), "the preview frame", WAIT_MS);
    await session.command("POST", "/frame", { id: { [ELEMENT]: frame } });
    try {
      return (await session.execute(script)) as T;
    } finally {
      await session.command("POST", "/frame/parent", {});
    }
  };

  it("shows the saved creation in an isolated frame that runs none of its scripts and fetches nothing", async () => {
    await window.clickText(".toolbar-mode-btn", "Canvas");
    await waitCanvas(() => session.execute(`return document.querySelector(".canvas-workspace select")?.selectedOptions[0]?.textContent === "Poster";`), "the saved creation selected");
    const frame = await until(
      () => session.execute(`const f = document.querySelector(".canvas-workspace-preview iframe"); return f && { sandbox: f.getAttribute("sandbox"), title: f.title };`),
      "the preview frame",
      WAIT_MS,
    );
    expect(frame).toEqual({ sandbox: "allow-scripts", title: "Isolated creation preview" });
    let failure = "";
    await until(
      () => inPreview<boolean>(`return document.querySelector("h1")?.textContent === "Canvas hello";`).catch((error: Error) => ((failure = error.message), false)),
      "the creation drawn",
      WAIT_MS,
    ).catch(async (error: Error) => {
      const seen = await inPreview<string>("return document.documentElement.outerHTML.slice(0, 600);").catch((e: Error) => e.message);
      throw new Error(`${error.message} (${failure}): ${seen}`);
    });
    expect(await inPreview(`return [document.title, document.querySelectorAll("script").length, document.querySelector("img").getAttribute("src")];`)).toEqual(["", 1, null]);
    expect(requests).toEqual([]);
  }, 120_000);

  it("plays the creation's animation with the application's controller while its own script stays inert", async () => {
    await until(() => session.execute(`return document.querySelector('[role=group][aria-label="Animation playback"] span')?.textContent === "1.5s / 1.5s";`), "the animation played to its end", WAIT_MS);
    expect(await inPreview(`return [document.title, [...document.scripts].map((s) => new URL(s.src).pathname)];`)).toEqual(["", ["/canvas-frame.js"]]);
    expect(requests).toEqual([]);
  }, 120_000);

  it("saves an edited title into the design file beside the document", async () => {
    const title = '.canvas-workspace-editor label:nth-of-type(2) input';
    await window.click(title);
    await window.press("ctrl+a");
    await window.type("Renamed poster");
    await until(() => session.execute(`return document.querySelector(arguments[0]).value === "Renamed poster";`, title), "the title typed", WAIT_MS);
    await until(() => session.execute(`return document.querySelector(".canvas-workspace-status")?.textContent;`).then((t) => t === "Unsaved changes · save before sharing or revising"), "the unsaved status", WAIT_MS);
    await window.clickText(".canvas-workspace button", "Save creation");
    await until(() => session.execute(`return document.querySelector(".canvas-notice")?.textContent === "Creation saved.";`), "the save", WAIT_MS);
    const text = readFileSync(designFile, "utf8");
    expect(text).toContain('"title": "Renamed poster"');
    expect(text).toContain(`velmarDesign: {version: 1, id: ${DESIGN_ID}}`);
    expect(await session.execute(`return document.querySelector(".canvas-workspace-status")?.textContent;`)).toBe("Saved in this document’s Resources");
    expect(requests).toEqual([]);
  }, 120_000);
});
