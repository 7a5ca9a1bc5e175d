// What the user opened in the sidebar stays open when the current Project
// changes: a folder opened from outside the library, its open subfolder and
// an open Project folder are all back under "All projects" after a new
// Project became the current one (a layout change that reloads the page) and
// after switching to another Project and back.
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { findNow, markPage, pageReloaded, row, savedData, seedLibrary, type Library } from "./layout_library";

describe("opened folders across a change of the current Project", () => {
  let lib: Library;
  let chosen: string;
  let session: AppSession;

  const expanded = (path: string): Promise<string | null> =>
    session.execute("return document.querySelector(arguments[0])?.getAttribute('aria-expanded') ?? null;", `.sidebar-tree ${row(path)}`).catch(() => null);
  const openRow = async (path: string) => {
    await until(() => findNow(session, `.sidebar-tree ${row(path)}`), `the row of ${path}`, 30000);
    await session.click(`.sidebar-tree ${row(path)}`);
    await until(async () => (await expanded(path)) === "true", `${path} open`, 30000);
  };
  /** Opens the Projects picker and presses a button in it by its text or label. */
  const inPicker = async (script: string, ...args: unknown[]) => {
    await until(() => findNow(session, ".stats-btn"), "the Projects button", 30000);
    // Pressed from the page: a notice shown over the button after the reload would take a pointer press, and a press outside closes the picker.
    if (!(await findNow(session, ".projects-picker"))) await session.execute("document.querySelector('.stats-btn').click();");
    await until(() => findNow(session, ".projects-picker"), "the Projects picker", 30000);
    await session.execute(script, ...args);
  };
  /** The Projects the picker shows selected, or "all" with "All projects" checked; null while it is closed. */
  const pickedInPicker = (): Promise<string | null> =>
    session
      .execute(
        `const picker = document.querySelector('.projects-picker');
         if (!picker) return null;
         if (picker.querySelector('.projects-picker__all input')?.checked) return "all";
         return [...picker.querySelectorAll('.projects-picker__row[data-project-id]')].filter((row) => row.querySelector('input[type=checkbox]')?.checked).map((row) => row.querySelector('.projects-picker__name').textContent).join(",");`,
      )
      .catch(() => null);
  /**
   * Presses a choice in the picker until the picker shows it taken. Under
   * load a scripted press made just after the page loaded again has been seen
   * to go untaken by the web view (no change event, the selection as before,
   * the same press taken a moment later); both choices are idempotent, so a
   * press that shows no effect is made again, within one bound.
   */
  const choose = async (press: string, shown: string, ...args: unknown[]) => {
    const end = Date.now() + 30000;
    for (;;) {
      await inPicker(press, ...args);
      const taken = await until(async () => (await pickedInPicker()) === shown, `the picker to show ${shown}`, 5000).then(() => true, () => false);
      if (taken) return;
      if (Date.now() > end) throw new Error(`timed out waiting for the picker to show ${shown} (it shows ${await pickedInPicker()})`);
    }
  };
  const pickProject = (name: string) =>
    choose("[...document.querySelectorAll('.projects-picker .projects-picker__name')].find((b) => b.textContent === arguments[0]).click();", name, name);
  const pickAll = () => choose("document.querySelector('.projects-picker__all input').click();", "all");
  const pressInPicker = (name: string) =>
    inPicker("[...document.querySelectorAll('.projects-picker button')].find((b) => b.getAttribute('aria-label') === arguments[0] || b.textContent.trim().startsWith(arguments[0])).click();", name);
  /** Everything that was open is shown open again. */
  const allStillOpen = async (what: string) => {
    for (const path of [chosen, join(chosen, "Inner"), lib.alpha]) await until(async () => (await expanded(path)) === "true", `${path} open ${what}`, 30000);
    await until(() => findNow(session, `.sidebar-tree ${row(join(chosen, "Inner", "Found.md"))}`), `the opened folder's document ${what}`, 30000);
  };

  beforeAll(async () => {
    lib = seedLibrary("velmar-opened-folders-");
    chosen = realpathSync(mkdtempSync(join(tmpdir(), "velmar-opened-chosen-")));
    mkdirSync(join(chosen, "Inner"));
    writeFileSync(join(chosen, "Inner", "Found.md"), "# Found\n");
    const script = join(lib.home.home, "picker.json");
    writeFileSync(script, JSON.stringify([chosen]));
    session = await AppSession.start({ ...lib.home.env, VELMAR_TEST_PICKER_SCRIPT: script });
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps a folder opened from elsewhere and the open folders after a new Project became current, and after switching back", async () => {
    await until(() => findNow(session, "button[aria-label='Open Folder']"), "the Open Folder button", 60000);
    await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
    await until(() => findNow(session, ".open-folder-dialog"), "the Open Folder dialog", 30000);
    await session.execute("[...document.querySelectorAll('.open-folder-dialog button')].find((b) => b.textContent.trim().startsWith('Full tree')).click();");
    await until(async () => (await expanded(chosen)) === "true", "the opened folder in the tree", 30000);
    await openRow(join(chosen, "Inner"));
    await openRow(lib.alpha);
    await until(() => JSON.stringify(savedData(lib.home)?.fileTree ?? []).includes(join(chosen, "Inner", "Found.md")), "the open tree saved", 30000);

    // A new Project: it becomes the current one, and the page loads again.
    await markPage(session);
    await pressInPicker("Add project");
    const field = await until(() => findNow(session, '.projects-picker input[aria-label="Project name"]'), "the Project name field", 30000);
    await session.command("POST", `/element/${field}/value`, { text: "Garden" });
    await pressInPicker("Create project");
    await pageReloaded(session);
    const garden = await until(() => savedData(lib.home)?.projectLayout?.projects?.find((p: { name: string }) => p.name === "Garden"), "the saved Project", 30000);
    expect(savedData(lib.home).projectLayout.activeProjectIds).toEqual([garden.id]);

    await pickAll();
    await session.keys("Escape");
    await allStillOpen("after the new Project");

    await pickProject("Beta");
    await session.keys("Escape");
    await until(async () => (await expanded(chosen)) === null, "the Beta tab without the opened folder", 30000);
    await pickAll();
    await session.keys("Escape");
    await allStillOpen("after switching to Beta and back");
  }, 400_000);
});
