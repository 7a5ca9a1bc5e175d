// An audio resource opened from the side panel, before and after choosing a
// music player in Settings with the real keyboard: the desktop's default
// player first, the chosen one afterwards. The players are desktop entries
// of the test home whose programs write down the file they were given.
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, openSettingsTab, SETTINGS_DIALOG, until } from "./app_session";
import { appStatePath, readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow, xdotool } from "./real_input";

const PLAYERS = [
  { id: "velmar-test-default-player.desktop", name: "Default Player", log: "default.log" },
  { id: "velmar-test-chosen-player.desktop", name: "Chosen Player", log: "chosen.log" },
];

function installPlayers(lib: Library): void {
  const applications = join(lib.home.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  for (const player of PLAYERS) {
    const program = join(lib.home.home, `${player.id}.sh`);
    writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(lib.home.home, player.log)}'\n`);
    chmodSync(program, 0o755);
    writeFileSync(join(applications, player.id), `[Desktop Entry]\nType=Application\nName=${player.name}\nExec=${program} %f\nMimeType=audio/mpeg;audio/x-wav;\n`);
  }
  // As a package's install does: the desktop finds applications by type through this index.
  const indexed = spawnSync("update-desktop-database", [applications], { encoding: "utf8", timeout: 30_000 });
  if (indexed.status !== 0) throw new Error(`update-desktop-database failed: ${indexed.stderr}`);
  mkdirSync(lib.home.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(lib.home.env.XDG_CONFIG_HOME, "mimeapps.list"), `[Default Applications]\naudio/mpeg=${PLAYERS[0]!.id}\n`);
}

describe("the music player that opens audio resources", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let song: string;
  const opened = (log: string) => (readIfThere(join(lib.home.home, log)) ?? "").split("\n").filter(Boolean);

  beforeAll(async () => {
    lib = seedLibrary("velmar-music-");
    installPlayers(lib);
    song = join(lib.alpha, "Song.mp3");
    // An MPEG audio frame header, so the desktop sees audio whatever it trusts more.
    writeFileSync(song, Buffer.concat([Buffer.from([0xff, 0xfb, 0x90, 0x64]), Buffer.alloc(412)]));
    writeFileSync(
      join(lib.alpha, "Plan.md"),
      `---\nresources:\n  - id: res-song\n    type: file\n    title: Song\n    url: ${song}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Plan\n\nthe plan\n`,
    );
    const saved = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    saved.data = { ...saved.data, showRightPanel: true, rightPanelTabbed: true, rightPanelTab: "resources" };
    writeFileSync(appStatePath(lib.home), JSON.stringify(saved));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 120_000);
  afterAll(async () => session?.quit());

  it("opens the song in the desktop's default player, then in the one chosen in Settings", async () => {
    const row = '.panel-resource .panel-resource-title';
    await window.clickText(row, "Song");
    await until(() => opened("default.log").length === 1, "the default player given the song");
    expect(opened("default.log")).toEqual([song]);

    await openSettingsTab(session, "General");
    const select = `${SETTINGS_DIALOG} select[aria-label="Music player"]`;
    await until(
      async () => JSON.stringify(await session.execute(`return [...document.querySelectorAll('${select} option')].map((o) => o.textContent);`)) === JSON.stringify(["Desktop default", "Chosen Player", "Default Player"]),
      "the installed players listed, by name",
    ).catch(async (error) => {
      throw new Error(`${error.message}; Settings offers ${JSON.stringify(await session.execute(`return [...document.querySelectorAll('${select} option')].map((o) => o.textContent);`))}`);
    });
    // The click opens the list's own popup, which holds the keyboard until Escape
    // closes it; closed, the arrows step through the choices.
    await window.click(select);
    await xdotool("key", "Escape");
    await until(async () => (await session.execute("return document.activeElement?.getAttribute('aria-label');")) === "Music player", "the choice focused");
    await window.press("Down");
    await until(() => readIfThere(appStatePath(lib.home))?.includes(`"audioPlayer":"${PLAYERS[1]!.id}"`) === true, "the chosen player saved");
    await window.clickText(`${SETTINGS_DIALOG} button`, "Close");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings closed");

    await window.clickText(row, "Song");
    await until(() => opened("chosen.log").length === 1, "the chosen player given the song");
    expect(opened("chosen.log")).toEqual([song]);
    expect(opened("default.log")).toEqual([song]);
  }, 120_000);
});
