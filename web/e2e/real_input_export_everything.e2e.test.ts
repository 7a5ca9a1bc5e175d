// Export Everything with real input (xdotool, under a window manager): a
// click on the button exports a library of many notes in several folders,
// the status line tells each step on the way, and the archive passes unzip;
// a note made and typed into a moment before the export is in its archive.
import { spawnSync } from "node:child_process";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, openSettingsTab, SETTINGS_DIALOG, textOf, until } from "./app_session";
import { newFileByKeys, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

const DATA = "#settings-panel-data";
const NOTES = 1200;

describe("Export Everything from the Data tab", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let archive: string;
  let out: string;
  let script: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-export-");
    // Many notes in many folders: the plan's reads meet each folder many times.
    for (let i = 0; i < NOTES; i++) {
      const folder = join(lib.beta, `Shelf ${i % 24}`);
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, `Note ${i}.md`), `---\ntitle: Note ${i}\n---\n# Note ${i}\n`);
    }
    out = realpathSync(lib.home.home);
    archive = join(out, "Everything.velmar");
    script = join(out, "picker.json");
    writeFileSync(script, JSON.stringify([archive]));
    session = await AppSession.start({ ...lib.home.env, VELMAR_TEST_PICKER_SCRIPT: script }, [], { windowManager: true });
    window = await RealWindow.of(session);
    await openSettingsTab(session, "Data", 60000);
  }, 180000);
  afterAll(async () => session?.quit());

  it("writes an archive of every note and shows each step", async () => {
    await until(() => session.find(`${DATA} button`), "the Data tab's buttons", 30000);
    await window.clickText(`${DATA} button`, "Export Everything");
    const seen = new Set<string>();
    const status = await until(
      async () => {
        const line = (await textOf(session, `${SETTINGS_DIALOG} .transfer-status`)) ?? "";
        seen.add(line.replace(/\(.*\)/, "(…)"));
        return line.startsWith("Exported") || line.startsWith("Export failed") ? line : null;
      },
      "the export to finish",
      120000,
      20,
    );
    expect(status).toMatch(new RegExp(`^Exported ${NOTES + 2} Markdown files\\.`));
    expect(spawnSync("unzip", ["-tq", archive]).status).toBe(0);
    // The last steps are slow enough to be seen at a poll this close.
    expect([...seen].some((line) => line.startsWith("Creating and validating the portable archive"))).toBe(true);
  }, 180000);

  it("takes a note made and typed into just before it starts", async () => {
    const typed = join(out, "Typed.velmar");
    writeFileSync(script, JSON.stringify([typed]));
    const before = await textOf(session, `${SETTINGS_DIALOG} .transfer-status`);
    await window.press("Escape");
    await until(async () => (await session.find(SETTINGS_DIALOG)) === null, "Settings closed", 30000);
    await newFileByKeys(session, window, lib, "Draft");
    await window.type("typed before the export");
    await window.press("ctrl+comma");
    await until(() => session.find(SETTINGS_DIALOG), "Settings", 30000);
    await window.clickText(`${SETTINGS_DIALOG} [role="tab"]`, "Data");
    await window.clickText(`${DATA} button`, "Export Everything");
    const status = await until(
      async () => {
        const line = (await textOf(session, `${SETTINGS_DIALOG} .transfer-status`)) ?? "";
        return line !== before && (line.startsWith("Exported") || line.startsWith("Export failed")) ? line : null;
      },
      "the second export to finish",
      120000,
      20,
    );
    expect(status).toMatch(new RegExp(`^Exported ${NOTES + 3} Markdown files\\.`));
    // The archive keeps documents under names of their own: the text is looked for in them all.
    const documents = spawnSync("unzip", ["-p", typed, "documents/*"], { encoding: "utf8", maxBuffer: 64 << 20 });
    expect(documents.status).toBe(0);
    expect(documents.stdout).toContain("typed before the export");
  }, 180000);
});
