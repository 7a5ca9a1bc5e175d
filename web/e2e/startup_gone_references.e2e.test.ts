// Documents deleted while Velmar was closed: at the next start, once the
// library has been read, every saved list (Recent, Next, a Folder, the
// planner, pins) forgets them and the result is saved, with nothing pressed.
// References the app cannot know to be gone stay: under a granted root whose
// drive is not there, and outside every grant.
import { mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { appStatePath, configDir, findNow, savedData, seedLibrary, type Library } from "./layout_library";

describe("references to documents deleted while the app was closed", () => {
  let lib: Library;
  let session: AppSession;
  let gone: string;
  let kept: string;
  let unplugged: string;
  let ungranted: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-gone-refs-");
    gone = join(lib.notes, "Gone.md");
    kept = join(lib.alpha, "Plan.md");
    // A granted folder on a drive that is not there, and a folder never granted: neither can say a document is gone.
    const drive = realpathSync(mkdtempSync(join(tmpdir(), "velmar-gone-drive-")));
    unplugged = join(drive, "Stick", "Away.md");
    ungranted = join(realpathSync(mkdtempSync(join(tmpdir(), "velmar-gone-ungranted-"))), "Elsewhere.md");
    const grantsFile = join(configDir(lib.home), "native-grants.json");
    const grants = JSON.parse(readFileSync(grantsFile, "utf8"));
    grants.grants.push({ role: "workspace", path: join(drive, "Stick"), kind: "directory", grantedAt: "0" });
    writeFileSync(grantsFile, JSON.stringify(grants, null, 2));

    // The document existed when the app last saved its lists, and was deleted while it was closed.
    writeFileSync(gone, "# Gone\n");
    const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    state.data.projectLayout.fileGroups[0].filePaths.push(gone);
    Object.assign(state.data, {
      recentFiles: [gone, kept, unplugged, ungranted],
      nextFiles: [gone, kept],
      pinnedFiles: [gone],
      plannerAssignments: [{ day: "Monday", filePaths: [gone, kept], plannerTasks: [], boardColumns: [] }],
    });
    writeFileSync(appStatePath(lib.home), JSON.stringify(state));
    rmSync(gone);
    session = await AppSession.start(lib.home.env);
  }, 120000);
  afterAll(async () => session?.quit());

  it("forgets them in every saved list at start-up and saves, keeping what it cannot know to be gone", async () => {
    const named = () => JSON.stringify(savedData(lib.home)).includes(gone);
    await until(() => !named(), "the deleted document gone from the saved state", 60000);
    const data = savedData(lib.home);
    expect(data.recentFiles).toEqual([kept, unplugged, ungranted]);
    expect(data.nextFiles).toEqual([kept]);
    expect(data.pinnedFiles).toEqual([]);
    expect(data.projectLayout.fileGroups[0].filePaths).toEqual([join(lib.notes, "Idea.md")]);
    expect(data.plannerAssignments.find((day: { day: string }) => day.day === "Monday").filePaths).toEqual([kept]);
    // Nor does the sidebar show a row for it.
    // (Recent leaves out what Next shows, as the kept document.)
    await until(() => findNow(session, `.sidebar-list--recent .sidebar-list__row[data-list-path="${unplugged}"]`), "Recent with a kept reference", 30000);
    expect(await findNow(session, `[data-list-path="${gone}"], [data-group-file="${gone}"]`)).toBeNull();
  }, 240_000);
});
