// A movie export still running when the app is told to end: started from the
// Canvas with the real pointer and placed with the real save dialog, it is
// stopped on the way out, and neither its private folder nor a partial movie
// under the chosen name is left beside the destination.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { designFileText } from "../src/model/canvas/designFile";
import { AppSession, appProcessIds, processEnded, sleep, until } from "./app_session";
import { seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

const DESIGN_ID = "4f2a6c1e-8b4d-4e9a-9c7b-1d2e3f4a5b6c";
const WAIT_MS = 30_000;
const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8", timeout: 20_000 });

describe("a movie export running at quit", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let movies: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-video-quit-");
    const plan = join(lib.alpha, "Plan.md");
    const designs = join(lib.alpha, "Plan", "Designs");
    mkdirSync(designs, { recursive: true });
    writeFileSync(join(lib.alpha, "Plan", ".velmar-resources"), "velmar-resource-folder/v1\n");
    movies = join(lib.home.home, "Movies");
    mkdirSync(movies);
    const at = "2026-01-02T00:00:00.000Z";
    // A minute of motion: far longer than the test lets it run.
    writeFileSync(
      join(designs, `${DESIGN_ID}.md`),
      designFileText({
        version: 1, id: DESIGN_ID, title: "Long tour", sourcePaths: [plan], createdAt: at, updatedAt: at,
        html: "<div class=box></div>",
        css: "@keyframes slide{to{transform:translateX(300px)}} .box{width:40px;height:40px;background:#e02020;animation:slide 60s linear}",
      }),
    );
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
  }, 180_000);

  afterAll(async () => session?.quit({ keptOpen: true }));

  const privateFolders = () => readdirSync(movies).filter((name) => name.startsWith(".velmar-video-"));
  const partialMovie = () => privateFolders().some((name) => existsSync(join(movies, name, "video.mp4")) && statSync(join(movies, name, "video.mp4")).size > 0);

  it("stops the export and leaves nothing beside the destination", async () => {
    await window.clickText(".toolbar-mode-btn", "Canvas");
    await until(() => session.execute(`return document.querySelector(".canvas-workspace select")?.selectedOptions[0]?.textContent === "Long tour";`), "the creation selected", WAIT_MS);
    await window.clickText(".canvas-workspace button", "Export video (MP4)");
    const dialog = await until(() => xdotool("search", "--name", "^Export video$").stdout.trim().split("\n")[0], "the save dialog", WAIT_MS);
    const destination = join(movies, "tour.mp4");
    // Typing races the dialog's own start-up on a loaded machine: while it
    // stays open, focus it and type the path again.
    for (let attempt = 0; attempt < 4 && xdotool("search", "--name", "^Export video$").stdout.trim() !== ""; attempt++) {
      xdotool("windowfocus", "--sync", dialog);
      await sleep(300);
      xdotool("key", "ctrl+a");
      xdotool("type", "--delay", "20", destination);
      await sleep(300);
      xdotool("key", "Return");
      await until(() => xdotool("search", "--name", "^Export video$").stdout.trim() === "" || null, "the dialog to close", 5000).catch(() => undefined);
    }
    await until(partialMovie, "frames encoded into the private folder", 60_000);

    const [app] = appProcessIds(lib.home.home);
    process.kill(app!, "SIGTERM");
    await processEnded(app!);
    expect(privateFolders()).toEqual([]);
    expect(existsSync(destination)).toBe(false);
  }, 180_000);
});
