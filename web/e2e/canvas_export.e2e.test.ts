// A structured Canvas exported by the design store, from a minified build of
// the store like the application's own, opened from disk in a browser of the
// system's engine: the interactive page plays with real clicks, and the
// read-only snapshot shows its images and runs nothing.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { walkthrough } from "../tests/model/canvas/fixture";
import { AppSession, clickText, makeAppHome, until } from "./app_session";
import type { exportCanvas as ExportCanvas } from "./canvasExportEntry";

const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };
const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
// The test runner's own DOM, untyped as a package.
const { JSDOM } = createRequire(import.meta.url)("jsdom") as { JSDOM: new () => { window: { DOMParser: typeof DOMParser } } };
const SLIPPED_IN = "<script>window.slippedIn=true</script></body>";

describe("exported structured Canvas pages in the system's browser engine", () => {
  let session: AppSession;
  let folder: string;
  let files: { interactive: string; snapshot: string };

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "canvas-export-"));
    const bundle = join(folder, "bundle");
    await build({
      configFile: false, logLevel: "warn",
      build: { outDir: bundle, emptyOutDir: true, minify: true, lib: { entry: join(import.meta.dirname, "canvasExportEntry.ts"), formats: ["es"], fileName: "canvasExport" } },
    });
    const { exportCanvas } = (await import(pathToFileURL(join(bundle, "canvasExport.js")).href)) as { exportCanvas: typeof ExportCanvas };
    // The store parses pages as the application's web view does.
    globalThis.DOMParser = new JSDOM().window.DOMParser;
    const pages = await exportCanvas(walkthrough(), PNG);
    files = { interactive: join(folder, "interactive.html"), snapshot: join(folder, "snapshot.html") };
    writeFileSync(files.interactive, pages.interactive);
    writeFileSync(files.snapshot, pages.snapshot.replace("</body>", SLIPPED_IN));
    const home = makeAppHome();
    session = await AppSession.start(home.env, [], { peer: PEER });
  }, 180_000);

  afterAll(async () => {
    await session?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  const read = (script: string) => session.execute(script);
  const open = async (file: string, ready: string) => {
    await session.command("POST", "/url", { url: pathToFileURL(file).href });
    await until(() => read(`return document.querySelector(${JSON.stringify(ready)}) !== null;`).catch(() => false), `${file} to show`, 60_000);
  };
  const imagesDecoded = () => read(`const images = [...document.querySelectorAll("img")];
    return images.length > 0 && images.every((i) => i.complete && i.naturalWidth === 1);`);

  it("plays the interactive export from its own embedded player", async () => {
    await open(files.interactive, ".portable-controls");
    expect(await read(`return document.querySelector("h1").textContent;`)).toBe("Sign up");
    await until(imagesDecoded, "the exported images to decode", 30_000);
    await clickText(session, "button", "Play step");
    await until(() => read(`return document.querySelector("[data-node-id=name] input").value === "Ada";`), "the demonstration to type the name", 30_000);
    expect(await read(`return document.querySelector("[role=alert]").textContent;`)).toBe("");
  });

  it("shows the snapshot export with its images and runs no script", async () => {
    await open(files.snapshot, "main.canvas-snapshot");
    await until(imagesDecoded, "the snapshot's images to decode", 30_000);
    expect(await read(`return [window.slippedIn ?? null, document.querySelectorAll("section.snapshot-scene").length, document.querySelector("header p").textContent];`))
      .toEqual([null, 2, "Read-only snapshot · Starting view of each scene and walkthrough step descriptions. Interactive playback is available in Velmar."]);
  });
});
