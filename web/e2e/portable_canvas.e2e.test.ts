// The portable canvas file opened straight from disk in a browser of the
// system's engine, with no application behind it, and stepped through with
// real clicks.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { declassifyCanvas, publicCanvasImageId } from "../src/model/canvas/declassify";
import { portableCanvasHtml, portableNonce } from "../src/model/canvas/portable/portableCanvasFile";
import { walkthrough } from "../tests/model/canvas/fixture";
import { AppSession, clickText, makeAppHome, until } from "./app_session";

const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const NARRATION = "Type </script><script>window.fromData=true</script> your name.";

describe("portable canvas file in the system's browser engine", () => {
  let session: AppSession;
  let folder: string;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "portable-canvas-"));
    const definition = walkthrough();
    definition.steps[0]!.narration = NARRATION;
    const shared = declassifyCanvas(definition).definition;
    const page = portableCanvasHtml(shared, { [publicCanvasImageId(0)]: PNG, [publicCanvasImageId(1)]: PNG }, portableNonce());
    // A script someone slipped into the file has no nonce, so it must not run.
    const file = join(folder, "canvas.html");
    writeFileSync(file, page.replace("</body>", "<script>window.slippedIn=true</script></body>"));
    const home = makeAppHome();
    session = await AppSession.start(home.env, [], { peer: PEER });
    await session.command("POST", "/url", { url: pathToFileURL(file).href });
    await until(() => session.execute(`return document.querySelector("h1")?.textContent ?? null;`).catch(() => null), "the canvas to mount", 60_000);
  }, 120_000);

  afterAll(async () => {
    await session?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  const read = (script: string) => session.execute(script);
  const statusOf = () => read(`const b = [...document.querySelectorAll(".portable-controls button")];
    return { play: b[1].textContent, playDisabled: b[1].disabled, nextDisabled: b[2].disabled, step: document.querySelector("select").value,
      scene: document.querySelector(".portable-surface").getAttribute("aria-label"), error: document.querySelector("[role=alert]").textContent };`);

  it("runs only its own nonce'd player, keeps script text in the data inert and shows data URL images", async () => {
    expect(await read("return [window.slippedIn ?? null, window.fromData ?? null];")).toEqual([null, null]);
    expect(await read(`return document.querySelector("[aria-live=polite]").textContent;`)).toBe(NARRATION);
    await until(() => read(`const i = document.querySelector("figure img"); return i && i.complete && i.naturalWidth === 1;`), "the image to decode", 30_000);
  });

  it("steps through a demonstration, a try-it step and a drag with real clicks", async () => {
    await clickText(session, "button", "Play step");
    await until(async () => (await statusOf()).nextDisabled === false, "the demonstration to finish", 30_000);
    expect(await read(`return document.querySelector("[data-node-id=name] input").value;`)).toBe("Ada");

    await clickText(session, "button", "Next");
    await clickText(session, "button", "Play step");
    expect(await statusOf()).toMatchObject({ play: "Pause", step: "1", nextDisabled: true });
    await clickText(session, "button", "Send");
    await until(async () => (await statusOf()).nextDisabled === false, "the try-it step to be met", 30_000);
    expect(await read(`return document.querySelector("[data-node-id=done]")?.textContent ?? null;`)).toBe("Thanks");

    await clickText(session, "button", "Next");
    expect(await statusOf()).toMatchObject({ scene: "Board scene", step: "2" });
    await clickText(session, "button", "Play step");
    await until(async () => (await statusOf()).playDisabled === true, "the last step to finish", 30_000);
    expect(await statusOf()).toMatchObject({ error: "", nextDisabled: true });
    expect(await read(`return !document.querySelector(".portable-cursor").hidden;`)).toBe(true);
  });
});
