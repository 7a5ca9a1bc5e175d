// Settings ▸ Data and ▸ Privacy in the real app: a library exported from
// the Data tab and imported into an empty HOME (documents, hierarchy and app
// state with its favourites and folder colours come back, and a Resource left
// behind is located on the new computer), a backup of ten
// documents that `unzip -t` accepts (its button disabled with a hint until a
// folder and documents are chosen), shown in the toolbar while it runs, a
// cancelled backup that leaves no file, and a PIN set and changed in Privacy.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, chooseFromMenu, clickText, makeAppHome, openSettingsTab, privateDesktop, SETTINGS_DIALOG as DIALOG, textOf, until, type AppHome } from "./app_session";

const DATA = "#settings-panel-data";
const PRIVACY = "#settings-panel-privacy";
// Generous: three apps start and work at once on a loaded machine.
const WAIT = 60_000;
const TEST_MS = 400_000;

const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const savedState = (home: AppHome) => JSON.parse(readFileSync(join(configDir(home), "appstate.json"), "utf8")).data;
const library = (home: AppHome) => join(realpathSync(home.home), "Documents", "Velmar");

function write(path: string, text: string): void {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, text);
}

function marker(folder: string, file: string, kind: string, id: string): void {
  write(join(folder, file), `${JSON.stringify({ schemaVersion: 1, kind, id }, null, 2)}\n`);
}

const openDataTab = (session: AppSession, tab = "Data") => openSettingsTab(session, tab, WAIT);

const two = (n: number) => String(n).padStart(2, "0");
const stamp = (at: Date) =>
  `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}-${two(at.getMinutes())}-${two(at.getSeconds())}`;

/** Tells the scripted file dialog what the next picker returns. */
const answerPicker = (script: string, choice: string[] | null) => writeFileSync(script, JSON.stringify(choice));

/**
 * Presses a button until `started` says its work began: until the page has
 * finished starting up, backups and transfers do nothing, and a second press
 * once they run finds the button disabled.
 */
async function pressUntil(session: AppSession, selector: string, label: string, started: () => Promise<unknown>, what: string): Promise<void> {
  await until(async () => {
    if (await started()) return true;
    try {
      if (await buttonEnabled(session, label, selector)) {
        // The driver scrolls the window, not the Settings panel: bring the button into the panel's view first.
        await session.execute(
          "[...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent.trim() === arguments[1])?.scrollIntoView({ block: 'nearest' });",
          selector,
          label,
        );
        await clickText(session, `${selector} button`, label);
      }
    } catch {
      // A question box opened meanwhile: the next look finds it.
    }
    return started();
  }, what, WAIT, 500);
}

/** The backup case's folder, hold gate and Data tab, for a wait that ran out. */
async function backupScene(session: AppSession, backups: string, gate: string): Promise<string> {
  const page = await session
    .execute(
      `const text = (selector) => document.querySelector(selector)?.textContent.trim() ?? null;
       const button = [...document.querySelectorAll(arguments[0] + " button")].find((b) => /^Back(ing)? [Uu]p/.test(b.textContent.trim()));
       return { button: button ? button.textContent.trim() + (button.disabled ? " (disabled)" : "") : null,
                progress: text(arguments[0] + " .backup-progress-label"), toolbar: text(".toolbar-backup-status"),
                toast: text(".error-toast"), settingsOpen: !!document.querySelector(arguments[1]) };`,
      DATA,
      DIALOG,
    )
    .catch((error: Error) => `unreadable (${error.message})`);
  return `backups: [${readdirSync(backups).join(", ")}], gate ${existsSync(gate) ? "open" : "closed"}, ${existsSync(`${gate}.waiting`) ? "a read held" : "no read held"}, page: ${JSON.stringify(page)}`;
}

async function buttonEnabled(session: AppSession, label: string, scope = DIALOG): Promise<boolean> {
  return session.execute(
    "const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent.trim() === arguments[1]); return !!b && !b.disabled;",
    scope,
    label,
  );
}

describe("Settings Data and Privacy tabs in the running app", () => {
  const stops: (() => unknown)[] = [];
  afterEach(async () => {
    for (const stop of stops.splice(0).reverse()) await stop();
  });

  it("exports a library from the Data tab and imports it into an empty HOME", async () => {
    const source = makeAppHome();
    const root = library(source);
    marker(join(root, "Garden -- Project"), ".velmar-project.json", "project", "p-1");
    marker(join(root, "Garden -- Project", "Beds -- Folder"), ".velmar-group.json", "group", "g-1");
    // A local file the archive does not carry: it comes back as a placeholder.
    const brief = join(realpathSync(source.home), "Brief.pdf");
    write(brief, "%PDF-1.4\n");
    const documents: Record<string, string> = {
      "Garden -- Project/Plan.md": "# Plan\n\nTomatoes by the wall.\n",
      "Garden -- Project/Beds -- Folder/North.md": "# North bed\n\nBeans.\n",
      "Notes.md": `---\nresources:\n  - id: res-1\n    type: file\n    title: Brief\n    url: ${brief}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Notes\n\nCafé ☕ at nine.\n`,
    };
    for (const [path, text] of Object.entries(documents)) write(join(root, path), text);
    const layout = {
      version: 1,
      migrationStatus: "organized",
      projects: [{ id: "p-1", name: "Garden", createdAt: "2026-01-01T00:00:00.000Z", folderPath: join(root, "Garden -- Project") }],
      fileGroups: [{ id: "g-1", name: "Beds", folderPath: join(root, "Garden -- Project", "Beds -- Folder"), projectId: "p-1" }],
      disconnectedGroups: [],
      activeProjectIds: [],
    };
    write(
      join(configDir(source), "appstate.json"),
      JSON.stringify({
        schemaVersion: 2,
        data: {
          homeFolder: root,
          projectLayout: layout,
          themeId: "editorial",
          pinnedFiles: [join(root, "Notes.md")],
          favoritesByScope: { __all__: [join(root, "Garden -- Project", "Plan.md")] },
          folderColors: { [join(root, "Garden -- Project", "Beds -- Folder")]: "#2e7d32" },
        },
      }),
    );
    const out = realpathSync(source.home);
    const archive = join(out, "Library.velmar");
    const script = join(out, "picker.json");
    answerPicker(script, [archive]);

    const exporting = await AppSession.start({ ...source.env, VELMAR_TEST_PICKER_SCRIPT: script });
    stops.push(() => exporting.quit());
    await openDataTab(exporting);
    await pressUntil(exporting, DATA, "Export Everything", () => exporting.find(`${DATA} .transfer-status`), "the export to start");
    const status = await until(
      async () => {
        const line = await textOf(exporting, `${DIALOG} .transfer-status`);
        return line?.startsWith("Exported") || line?.startsWith("Export failed") ? line : null;
      },
      "the export to finish",
      WAIT,
    ).catch(async (error) => {
      throw new Error(`${error.message}: the status reads ${await textOf(exporting, `${DATA} .transfer-status`)}`);
    });
    expect(status).toBe("Exported 3 Markdown files. 1 linked non-Markdown item needs sync. 0 linked Markdown references will reconnect automatically.");
    expect(spawnSync("unzip", ["-tq", archive]).status).toBe(0);
    await exporting.quit();
    stops.pop();

    // An empty HOME: nothing but the app's own folders.
    const target = makeAppHome();
    const parent = join(realpathSync(target.home), "Imported");
    mkdirSync(parent);
    const targetScript = join(realpathSync(target.home), "picker.json");
    answerPicker(targetScript, [archive]);
    const importing = await AppSession.start({ ...target.env, VELMAR_TEST_PICKER_SCRIPT: targetScript });
    stops.push(() => importing.quit());
    await openDataTab(importing);
    const question = () => textOf(importing, ".confirm-dialog .dialog-title");
    // Declined first: the copy of the archive the core kept since its
    // inspection goes with the answer, not at the next import or at quit.
    const snapshots = join(realpathSync(target.home), ".cache", "velmar", "tmp");
    const kept = () => (existsSync(snapshots) ? readdirSync(snapshots).filter((name) => name.includes("transfer-snapshot")) : []);
    await pressUntil(importing, DATA, "Import Archive", question, "the import question");
    expect(kept()).toHaveLength(1);
    await clickText(importing, ".confirm-dialog button", "Cancel");
    await until(async () => (await textOf(importing, `${DATA} .transfer-status`)) === "Import cancelled. Nothing was changed.", "the declined import", WAIT);
    await until(() => kept().length === 0, "the archive copy of the declined import to go", WAIT);
    await pressUntil(importing, DATA, "Import Archive", question, "the import question");
    expect(await question()).toBe("Import 3 Markdown files and the portable profile and settings?");
    answerPicker(targetScript, [parent]);
    await clickText(importing, ".confirm-dialog button", "Import");

    // The import stages under a hidden name first; the published folder is the visible one.
    const imported = await until(
      () => readdirSync(parent).filter((name) => !name.startsWith(".")).map((name) => join(parent, name))[0],
      "the imported folder",
      WAIT,
    );
    const importedRoot = join(imported, "Velmar");
    for (const [path, text] of Object.entries(documents)) {
      await until(() => existsSync(join(importedRoot, path)), path, WAIT).catch(async (error) => {
        const found = spawnSync("find", [parent], { encoding: "utf8" }).stdout;
        throw new Error(`${error.message}; under the parent: ${found}; status: ${await textOf(importing, `${DATA} .transfer-status`).catch(() => "?")}`);
      });
      expect(readFileSync(join(importedRoot, path), "utf8")).toBe(text);
    }
    const state = await until(() => {
      try {
        const data = savedState(target);
        return data.projectLayout?.projects?.length ? data : null;
      } catch {
        return null;
      }
    }, "the imported app state", WAIT);
    expect(state.themeId).toBe("editorial");
    expect(state.pinnedFiles).toEqual([join(importedRoot, "Notes.md")]);
    expect(state.favoritesByScope).toEqual({ __all__: [join(importedRoot, "Garden -- Project", "Plan.md")] });
    expect(state.folderColors).toEqual({ [join(importedRoot, "Garden -- Project", "Beds -- Folder")]: "#2e7d32" });
    expect(state.projectLayout.projects.map((p: { id: string; folderPath: string }) => [p.id, p.folderPath])).toEqual([
      ["p-1", join(importedRoot, "Garden -- Project")],
    ]);
    expect(state.projectLayout.fileGroups.map((g: { id: string; folderPath: string }) => [g.id, g.folderPath])).toEqual([
      ["g-1", join(importedRoot, "Garden -- Project", "Beds -- Folder")],
    ]);
    // The reloaded page shows the imported library.
    await until(() => importing.find(`.tree-node[data-tree-path="${join(importedRoot, "Notes.md")}"]`), "the imported Notes in the sidebar", WAIT);
    // Its Resource that stayed behind reads Needs sync with the path it had.
    await importing.click(`.tree-node[data-tree-path="${join(importedRoot, "Notes.md")}"]`);
    const detail = await until(async () => {
      const found = await textOf(importing, ".panel-resource-detail").catch(() => null);
      if (!found && (await importing.find(".side-panel-header-hint"))) await importing.click(".side-panel-header-hint");
      return found;
    }, "the placeholder in the Resources area", WAIT);
    expect(detail).toBe(`Needs sync · ${brief}`);

    // Locate… reconnects it to the copy on this computer: the document is
    // rewritten with the new path and the placeholder leaves the app state.
    const here = join(realpathSync(target.home), "Brief here.pdf");
    write(here, "%PDF-1.4\n");
    answerPicker(targetScript, [here]);
    await chooseFromMenu(importing, ".panel-resource--ghost", "Locate…");
    await until(async () => (await textOf(importing, ".panel-resource-detail")) === here, "the reconnected Resource", WAIT);
    await until(() => readFileSync(join(importedRoot, "Notes.md"), "utf8").includes(`url: ${here}`), "the document to point at the file", WAIT);
    await until(() => (savedState(target).resourceGhosts ?? []).length === 0, "the placeholder to leave the app state", WAIT);
    expect(await importing.find(".panel-resource--ghost")).toBeNull();
  }, TEST_MS);

  it("backs up ten documents into a zip that unzip accepts, and a cancelled backup leaves no file", async () => {
    const home = makeAppHome();
    const root = library(home);
    for (let i = 1; i <= 10; i++) write(join(root, `Doc ${i}.md`), `# Document ${i}\n\n${"words ".repeat(200 * i)}\n`);
    const backups = join(realpathSync(home.home), "Backups");
    mkdirSync(backups);
    const script = join(realpathSync(home.home), "picker.json");
    const gate = join(realpathSync(home.home), "backup-gate");
    writeFileSync(gate, "open");
    answerPicker(script, [backups]);

    const session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script, VELMAR_TEST_BACKUP_HOLD: gate });
    stops.push(() => session.quit());
    // A wait that runs out says what the folder, the gate and the page showed.
    const explained = async (error: Error): Promise<never> => {
      throw new Error(`${error.message}; ${await backupScene(session, backups, gate)}`);
    };
    const step = <T>(probe: () => T | Promise<T>, what: string) => until(probe, what, WAIT).catch(explained);
    await step(() => session.find(`.tree-node[data-tree-path="${join(root, "Doc 10.md")}"]`), "the library in the sidebar");
    await openDataTab(session).catch(explained);
    // Until there is something to back up and somewhere to put it, the
    // button cannot be pressed and a hint says what is missing.
    const hint = () => textOf(session, `${DATA} .backup-hint`);
    await step(async () => (await hint()) === "Choose a backup folder to back up.", "the hint to choose a folder");
    expect(await buttonEnabled(session, "Back Up Now", DATA)).toBe(false);
    await clickText(session, `${DATA} button`, "Change...");
    await step(async () => (await textOf(session, `${DATA} .settings-row-description`))?.endsWith("Backups"), "the backup folder");
    await step(async () => (await hint()) === "Select the documents to back up.", "the hint to select documents");
    expect(await buttonEnabled(session, "Back Up Now", DATA)).toBe(false);
    await session.click(`${DATA} input[aria-label="Select all documents"]`);
    await step(async () => (await textOf(session, `${DATA} .backup-summary`))?.startsWith("10 files · "), "ten files to back up");
    await step(() => buttonEnabled(session, "Back Up Now", DATA), "Back Up Now enabled");
    expect(await hint()).toBeNull();

    await pressUntil(session, DATA, "Back Up Now", () => session.find(`${DATA} .backup-progress`).then((found) => found ?? readdirSync(backups).length > 0), "the backup to start").catch(explained);
    const zip = await step(() => readdirSync(backups).find((name) => /^Velmar Backup \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.zip$/.test(name)), "the backup");
    await step(() => buttonEnabled(session, "Back Up Now"), "the backup to end");
    const listing = spawnSync("unzip", ["-t", join(backups, zip)], { encoding: "utf8" });
    expect(listing.status).toBe(0);
    for (let i = 1; i <= 10; i++) expect(listing.stdout).toContain(`Doc ${i}.md`);
    await step(async () => (await session.execute("return document.body.innerText;"))?.includes("Last backup:"), "the last backup time");

    // The next backup is held while it reads its first document, then cancelled.
    await step(() => readdirSync(backups).length === 1 && buttonEnabled(session, "Back Up Now"), "a quiet backup folder");
    spawnSync("rm", ["-f", gate]);
    // Archive names count seconds: the next one must not meet the first.
    await step(() => !zip.includes(stamp(new Date())), "the next second");
    // Pressed as the first: once it runs the button is disabled, so one backup starts.
    await pressUntil(session, DATA, "Back Up Now", async () => existsSync(`${gate}.waiting`), "the backup to reach its documents").catch(explained);
    // The toolbar shows the running backup too, and how far it is.
    expect(await textOf(session, ".toolbar-backup-status")).toMatch(/^Backing up( \d+%)?$/);
    await clickText(session, `${DATA} button`, "Cancel");
    await step(async () => (await textOf(session, `${DIALOG} .backup-progress-label`)) === "Cancelling backup", "Cancelling backup");
    expect(await textOf(session, ".toolbar-backup-status")).toBe("Cancelling backup");
    writeFileSync(gate, "open");
    await step(() => buttonEnabled(session, "Back Up Now"), "the cancelled backup to end");
    expect(readdirSync(backups)).toEqual([zip]);
  }, TEST_MS);

  it("sets a PIN by importing a recovery key in Privacy, then changes it", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const identity = spawnSync("age-keygen", [], { encoding: "utf8" }).stdout.split("\n").find((line) => line.startsWith("AGE-SECRET-KEY-1"))!;
    const session = await AppSession.start(desktop.env);
    stops.push(() => session.quit());
    // The keyring may still be starting: the status is read until it answers.
    await until(async () => (await session.invoke("locked_files_status")).ok, "the keyring", WAIT);
    await openDataTab(session, "Privacy");
    await clickText(session, `${PRIVACY} button`, "Import recovery key…");
    await session.click(`${DIALOG} textarea[aria-label="Recovery key"]`);
    await session.keys(identity);
    // Letters are dropped as typed.
    await session.click(`${DIALOG} input[aria-label="New PIN"]`);
    await session.keys("13a57");
    await session.click(`${DIALOG} input[aria-label="New PIN again"]`);
    await session.keys("1357");
    await clickText(session, `${PRIVACY} button`, "Import");
    await until(
      async () => (await textOf(session, `${DIALOG} .settings-locked-report`)) === "Recovery key imported. Your locked files open with the new PIN.",
      "the import report",
      WAIT,
    );
    expect((await session.invoke("locked_files_status")).ok).toMatchObject({ state: "ready", pinLength: 4 });

    await clickText(session, `${PRIVACY} button`, "Change PIN…");
    await session.click(`${DIALOG} input[aria-label="Current PIN"]`);
    await session.keys("1357");
    await session.click(`${DIALOG} input[aria-label="New PIN"]`);
    await session.keys("864200");
    await session.click(`${DIALOG} input[aria-label="New PIN again"]`);
    await session.keys("864201");
    await clickText(session, `${PRIVACY} button`, "Save PIN");
    await until(async () => (await textOf(session, `${DIALOG} .settings-locked-report`)) === "The new PINs don't match", "the mismatch", WAIT);
    await session.click(`${DIALOG} input[aria-label="New PIN again"]`);
    await session.keys("Backspace", "0");
    await clickText(session, `${PRIVACY} button`, "Save PIN");
    await until(async () => (await textOf(session, `${DIALOG} .settings-locked-report`)) === "PIN changed", "PIN changed", WAIT);

    await session.invoke("locked_files_lock_now");
    expect((await session.invoke("locked_files_unlock_with_pin", { pin: "1357" })).ok).toMatchObject({ kind: "wrong" });
    expect((await session.invoke("locked_files_unlock_with_pin", { pin: "864200" })).ok).toEqual({ kind: "unlocked" });
  }, TEST_MS);
});
