// The workspace as a user meets it: documents opened from the command line or
// a second launch, autosave under a revision precondition, app state that
// survives a restart, and the handling of app-state files this build did not write.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, sleep, until, velmarBinary, type AppHome } from "./app_session";
import { editorText, insertInEditor, openInRunningApp, typeInEditor } from "./document_editor";

const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
const readJson = (path: string) => JSON.parse(readFileSync(path, "utf8"));

function library(home: AppHome): string {
  const dir = join(home.home, "Documents", "Velmar");
  mkdirSync(dir, { recursive: true });
  return dir;
}

const waitForEditor = (session: AppSession, text: string) =>
  until(async () => (await editorText(session))?.includes(text), `the editor to show ${JSON.stringify(text)}`, 30000);

const errorToast = (session: AppSession): Promise<string | null> =>
  session.execute("const t = document.querySelector('.error-toast'); return t ? t.textContent : null;");

const waitForToast = (session: AppSession, text: string) =>
  until(async () => (await errorToast(session))?.includes(text), `the toast ${JSON.stringify(text)}`, 20000, 50);

function seedAppState(home: AppHome, text: string): string {
  mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
  writeFileSync(appStatePath(home), text);
  return text;
}

/** Distinct texts of `path` seen while polling for `ms`. */
async function watchWrites(path: string, ms: number): Promise<string[]> {
  const seen: string[] = [];
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const text = readFileSync(path, "utf8");
    if (seen.at(-1) !== text) seen.push(text);
    await sleep(25);
  }
  return seen;
}

describe("workspace start, autosave and app state", () => {
  const sessions: AppSession[] = [];
  const start = async (home: AppHome, args: string[] = []) => {
    const session = await AppSession.start(home.env, args);
    sessions.push(session);
    return session;
  };
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  // The autosave cases share one window over one granted folder, each on a
  // document of its own (the first from the command line, the next by a
  // second launch).
  let saving: { home: AppHome; root: string; session: AppSession } | null = null;
  afterAll(async () => saving?.session.quit());
  const openToSave = async (name: string, text: string) => {
    const home = saving?.home ?? makeAppHome();
    const root = saving?.root ?? seedGrantedWorkspace(home, "velmar-workspace-");
    const path = join(root, name);
    writeFileSync(path, text);
    if (saving) openInRunningApp(home, path);
    else saving = { home, root, session: await AppSession.start(home.env, [path]) };
    return { root, path, session: saving.session };
  };

  it("opens the command line's document, writes appstate.json on first save and restores it after a restart", async () => {
    const home = makeAppHome();
    const dir = library(home);
    const note = join(dir, "Note.md");
    const other = join(dir, "Other.md");
    writeFileSync(note, "# Note\n\nfirst\n");
    writeFileSync(other, "# Other\n\nsecond\n");
    expect(existsSync(appStatePath(home))).toBe(false);

    let session = await start(home, [note]);
    await waitForEditor(session, "first");
    const saved = await until(() => existsSync(appStatePath(home)) && readJson(appStatePath(home)), "appstate.json");
    expect(saved.schemaVersion).toBe(2);
    await until(() => readJson(appStatePath(home)).data.activeFile === note, "the open document in appstate.json");

    // A second launch hands its file to the running window and ends.
    const second = spawnSync(velmarBinary, [other], { env: { ...process.env, ...home.env }, timeout: 20000 });
    expect(second.status).toBe(0);
    await waitForEditor(session, "second");
    await until(() => readJson(appStatePath(home)).data.activeFile === other, "the second document in appstate.json");
    await session.quit();
    sessions.pop();
    // The next start must be a first instance, not a hand-over to one still ending.
    const lock = join(configDir(home), ".instance.lock");
    await until(() => spawnSync("flock", ["-n", lock, "true"]).status === 0, "the previous instance to end", 60000);

    const state = readJson(appStatePath(home));
    state.data.leftSidebarWidth = 333;
    state.data.appMode = "planner";
    writeFileSync(appStatePath(home), JSON.stringify(state));
    session = await start(home);
    const activeMode = () => session.execute("const b = document.querySelector('.toolbar-mode-btn--active'); return b ? b.textContent : null;");
    await until(async () => (await activeMode()) === "Planner", "the restored Planner mode");
    await session.execute("[...document.querySelectorAll('.toolbar-mode-btn')].find((b) => b.textContent === 'Editor').click();");
    await waitForEditor(session, "second");
    const width = await session.execute("return document.querySelector('[data-left-sidebar]').style.width;");
    expect(width).toBe("333px");
    // Two starts, a second launch and a wait for the first instance to end.
  }, 240_000);

  it("always ends on the document named on the command line, never the last session's", async () => {
    const home = makeAppHome();
    const dir = library(home);
    const last = join(dir, "Last.md");
    const asked = join(dir, "Asked.md");
    writeFileSync(last, "# Last\n\nyesterday\n");
    writeFileSync(asked, "# Asked\n\nrequested\n");
    // Folders in the saved tree are read again at start-up, which gives the
    // command line's document time to open before the session's is reopened.
    const folders = Array.from({ length: 40 }, (_, i) => join(dir, `Folder ${i}`));
    for (const folder of folders) mkdirSync(folder);
    const fileTree = folders.map((path, i) => ({ name: `Folder ${i}`, path, type: "folder", expanded: true, children: [] }));
    const lock = join(configDir(home), ".instance.lock");
    // A session as the app saves it, showing the other document.
    const first = await start(home, [last]);
    await waitForEditor(first, "yesterday");
    await until(() => existsSync(appStatePath(home)) && readJson(appStatePath(home)).data.activeFile === last, "the saved session");
    await first.quit();
    sessions.pop();
    await until(() => spawnSync("flock", ["-n", lock, "true"]).status === 0, "the first instance to end", 60000);
    const saved = readJson(appStatePath(home));
    saved.data.fileTree = fileTree;
    writeFileSync(appStatePath(home), JSON.stringify(saved));
    for (let trial = 0; trial < 4; trial += 1) {
      const session = await start(home, [asked]);
      await waitForEditor(session, "requested");
      // Long enough for a late reopen of the session's document to land.
      await sleep(1500);
      expect(await editorText(session), `trial ${trial}`).toContain("requested");
      await typeInEditor(session, " typed");
      await until(() => readFileSync(asked, "utf8").includes("typed"), "the typing in the asked-for document");
      expect(readFileSync(last, "utf8")).toBe("# Last\n\nyesterday\n");
      writeFileSync(asked, "# Asked\n\nrequested\n");
      await session.quit();
      sessions.pop();
      await until(() => spawnSync("flock", ["-n", lock, "true"]).status === 0, "the previous instance to end", 60000);
      // Every start begins from a session that last showed the other document.
      const state = readJson(appStatePath(home));
      state.data.activeFile = last;
      writeFileSync(appStatePath(home), JSON.stringify(state));
    }
    // Five starts and quits of the whole app: on a loaded two-core machine
    // each can take half a minute.
  }, 300_000);

  it("writes a typing pause once, keeping the front matter's bytes", async () => {
    const header = "---\ntitle:   Plan   # spaced on purpose\ntags: [a,  b]\n---\n";
    const { path, session } = await openToSave("Plan.md", `${header}# Plan\n\nBody\n`);
    await waitForEditor(session, "Body");
    const before = readFileSync(path, "utf8");
    await typeInEditor(session, " more");
    const seen = await watchWrites(path, 2500);
    expect(seen[0]).toBe(before);
    expect(seen).toHaveLength(2);
    expect(seen[1].startsWith(header)).toBe(true);
    expect(seen[1]).toContain("more");
  });

  it("never overwrites a document that changed outside", async () => {
    const { root, path, session } = await openToSave("Shared.md", "# Shared\n\nmine\n");
    await waitForEditor(session, "mine");
    writeFileSync(path, "# Shared\n\ntheirs\n");
    await typeInEditor(session, " edit");
    // Whichever comes first decides the path, and neither loses a word: the
    // watcher reloads the clean document (the typing then lands on the other
    // program's text), or the save meets the change and the typing goes to a
    // conflict copy while the original keeps the other program's text.
    const copyName = () => readdirSync(root).find((name) => name.startsWith("Shared (Velmar conflict "));
    await until(() => copyName() !== undefined || readFileSync(path, "utf8").includes("edit"), "the typing on disk");
    const copy = copyName();
    if (copy === undefined) {
      expect(readFileSync(path, "utf8")).toContain("theirs");
    } else {
      expect(readFileSync(path, "utf8")).toBe("# Shared\n\ntheirs\n");
      await until(() => readFileSync(join(root, copy), "utf8").includes("edit"), "the typing in the conflict copy");
    }
  });

  it.each([
    ["a newer schema", JSON.stringify({ schemaVersion: 3, data: { activeFile: null } }), "App state schema 3 is newer than this build. Settings are loaded read-only."],
    ["a malformed file", "{ not json", "Saved app state is malformed, so app-state saving is paused for this session."],
  ])("pauses saving for %s and never replaces it", async (_name, text, toast) => {
    const home = makeAppHome();
    const note = join(library(home), "Note.md");
    writeFileSync(note, "# Note\n\nhello\n");
    seedAppState(home, text);
    const session = await start(home, [note]);
    await waitForToast(session, toast);
    await waitForEditor(session, "hello");
    await sleep(2000);
    expect(readFileSync(appStatePath(home), "utf8")).toBe(text);
  });

  it("migrates a version-1 file after keeping an exact copy", async () => {
    const home = makeAppHome();
    const note = join(library(home), "Note.md");
    writeFileSync(note, "# Note\n\nhello\n");
    const text = seedAppState(home, JSON.stringify({ schemaVersion: 1, data: { leftSidebarWidth: 300, activeFile: null } }, null, 2));
    const session = await start(home, [note]);
    await waitForEditor(session, "hello");
    const copies = await until(() => {
      const names = readdirSync(configDir(home)).filter((name) => /^appstate\.json\.pre-v1-.+\.json$/.test(name));
      return names.length ? names : null;
    }, "the pre-v1 copy");
    expect(copies).toHaveLength(1);
    expect(readFileSync(join(configDir(home), copies[0]), "utf8")).toBe(text);
    const migrated = await until(() => {
      const state = readJson(appStatePath(home));
      return state.schemaVersion === 2 && state.data.activeFile === note ? state : null;
    }, "the migrated appstate.json");
    expect(migrated.data.leftSidebarWidth).toBe(300);
  });

  it("stays open with the failure dialog when a document cannot be written on close", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-workspace-");
    const folder = join(root, "Drive");
    mkdirSync(folder);
    const path = join(folder, "Plan.md");
    writeFileSync(path, "# Plan\n\nkeep\n");
    const rescue = join(root, "Rescue");
    mkdirSync(rescue);
    // The folder dialog of "Save Recovery Copies" answers with `rescue`.
    const picker = join(home.home, "picker.json");
    writeFileSync(picker, JSON.stringify([rescue]));
    const session = await start({ ...home, env: { ...home.env, VELMAR_TEST_PICKER_SCRIPT: picker } }, [path]);
    await waitForEditor(session, "keep");
    // The edit is in, unsaved, before the folder goes away under the open
    // document, as an unplugged drive would: a clean document whose file
    // went away is closed, and keys sent after the watcher saw it would find
    // no editor.
    await insertInEditor(session, "unsaved ");
    renameSync(folder, join(root, "Gone"));
    await sleep(1500);
    void session.invoke("plugin:window|close", { label: "main" });
    const listed = await until(
      () => session.execute("const d = document.querySelector('.close-failure-dialog'); return d ? d.textContent : null;"),
      "the close-failure dialog",
    );
    expect(listed).toContain("Velmar couldn't save everything");
    expect(listed).toContain("Plan.md");
    await waitForToast(session, "Couldn't save your latest changes, so Velmar stayed open.");
    await session.execute("[...document.querySelectorAll('.close-failure-dialog button')].find((b) => b.textContent === 'Save Recovery Copies').click();");
    const status = await until(
      () => session.execute("const s = document.querySelector('.close-failure-status'); return s ? s.textContent : null;"),
      "the recovery status",
    );
    expect(status).toBe("Saved 1 recovery copy.");
    const copies = readdirSync(rescue);
    expect(copies).toHaveLength(1);
    expect(copies[0]).toMatch(/^Plan \(Velmar recovery \d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\)\.md$/);
    expect(readFileSync(join(rescue, copies[0]), "utf8")).toMatch(/unsaved[\s\S]*keep|keep[\s\S]*unsaved/);
    expect(existsSync(join(root, "Gone", "Plan.md"))).toBe(true);

    // The buttons stay disabled until the recovery copies' work has settled,
    // which can be after its status shows.
    const press = (label: string) =>
      until(
        () =>
          session.execute(
            "const b = [...document.querySelectorAll('.close-failure-dialog button')].find((x) => x.textContent === arguments[0]); if (!b || b.disabled) return false; b.click(); return true;",
            label,
          ),
        `the enabled ${label} button`,
      );
    await press("Quit Without Saving");
    await until(
      () => session.execute("return document.querySelector('.close-failure-confirm') ? document.querySelector('.close-failure-confirm').textContent : null;"),
      "the discard confirmation",
    );
    // Clicked after the script has answered: the click closes the window, and a
    // script still running when the page goes answers with an error instead.
    await session.execute(
      "const b = [...document.querySelectorAll('.close-failure-dialog button')].find((x) => x.textContent === arguments[0]); setTimeout(() => b.click(), 0);",
      "Confirm Quit Without Saving",
    );
    await until(async () => !(await session.execute("return 1;").then(() => true, () => false)), "the window to close");
  });
});
