// Locked files in the running app, with a real keyring (gnome-keyring on the
// app's own session bus): a locked document opens only after the PIN, its
// file on disk is never plain text, wrong PINs start the wait, and the screen
// saver turning on closes it again; text typed just before a lock is kept.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, chooseFromMenu, clickText, makeAppHome, privateDesktop, processEnded, until } from "./app_session";

const SECRET = "meet at the old mill at noon";
const TYPED_BEFORE_LOCK = "bring the lantern";
const TYPED_BEFORE_SCREEN_LOCK = "and the second key";
const GATE = ".locked-gate";

// Focus without a click: a click would land on one of the pad's keys.
const focusPad = (session: AppSession) => session.execute("document.querySelector('.pin-pad').focus();");


// The pad takes keys again once the last answer is in.
const padReady = (session: AppSession): Promise<boolean> =>
  session.execute("const key = document.querySelector('.pin-pad-keys button'); return !!key && !key.disabled;");

// Types at the end of the editor's text, as a user would, leaving no time to save.
async function typeInto(session: AppSession, text: string): Promise<void> {
  await session.click(".ProseMirror");
  await session.keys("Control+End", ` ${text}`);
  await until(async () => (await textOf(session, ".ProseMirror"))?.includes(text), `"${text}" in the editor`);
}

const textOf = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", selector);

// The keyring's unlock prompt, shown for the keyring on `bus`.
function promptShown(bus: string): boolean {
  for (const pid of appProcessIds("", "gcr-prompter", { anyHome: true })) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, "utf8").includes(bus)) return true;
    } catch {
      // ended while we looked
    }
  }
  return false;
}

// A key pair from Debian's age-keygen: the secret key text and its recipient.
function ageKey(dir: string, name: string): { key: string; recipient: string; file: string } {
  const file = join(dir, `${name}.key`);
  const made = spawnSync("age-keygen", ["-o", file], { encoding: "utf8" });
  expect(made.status, made.stderr).toBe(0);
  const key = readFileSync(file, "utf8").split("\n").find((line) => line.startsWith("AGE-SECRET-KEY-1"))!;
  const recipient = spawnSync("age-keygen", ["-y", file], { encoding: "utf8" }).stdout.trim();
  return { key, recipient, file };
}

// An armoured locked file written by age itself for `recipients`.
function ageLock(file: string, text: string, recipients: string[]): void {
  const made = spawnSync("age", ["-a", ...recipients.flatMap((r) => ["-r", r]), "-o", file], { input: text, encoding: "utf8" });
  expect(made.status, made.stderr).toBe(0);
}

// The text `age -d -i keyFile` opens `file` to; null when it cannot.
function ageOpen(file: string, keyFile: string): string | null {
  const opened = spawnSync("age", ["-d", "-i", keyFile, file], { encoding: "utf8" });
  return opened.status === 0 ? opened.stdout : null;
}

// Types into a form field as a user would.
async function fill(session: AppSession, selector: string, text: string): Promise<void> {
  await session.click(selector);
  await session.keys(text);
  await until(async () => (await session.execute("return document.querySelector(arguments[0]).value;", selector)) === text, `"${text}" in ${selector}`);
}

const SETTINGS_REPORT = ".settings-locked-report";

async function importInSettings(session: AppSession, key: string, pin: string): Promise<void> {
  await clickText(session, "button", "Import recovery key…");
  await fill(session, 'textarea[aria-label="Recovery key"]', key);
  await fill(session, 'input[aria-label="New PIN"]', pin);
  await fill(session, 'input[aria-label="New PIN again"]', pin);
  await clickText(session, "button", "Import");
}

describe("locked files in the running app", () => {
  const stops: (() => unknown)[] = [];
  afterEach(async () => {
    for (const stop of stops.splice(0).reverse()) await stop();
  });

  it("quits at once while the keyring waits on an unlock prompt that nobody answers", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const session = await AppSession.start(desktop.env);
    await until(async () => (await session.invoke("locked_files_setup", { pin: "2468" })).ok, "locked-files setup");
    const lock = spawnSync(
      "gdbus",
      ["call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets",
        "--method", "org.freedesktop.Secret.Service.Lock", "['/org/freedesktop/secrets/collection/login']"],
      { env: { ...process.env, ...desktop.env }, encoding: "utf8", timeout: 30000 },
    );
    expect(lock.status, lock.stderr).toBe(0);
    // Reading the locked keyring asks it to unlock, and its prompt waits for a password.
    await session.execute(
      `window.__statusAnswer = null;
       window.__VELMAR_INTERNALS__.invoke("locked_files_status", {}).then(() => (window.__statusAnswer = "ok"), () => (window.__statusAnswer = "error"));`,
    );
    await until(() => promptShown(desktop.env.DBUS_SESSION_BUS_ADDRESS), "the keyring's unlock prompt");
    expect(await session.execute("return window.__statusAnswer;")).toBeNull();
    // The app's own close, as the window's close button gives it.
    const [app] = appProcessIds(home.home);
    void session.invoke("plugin:window|close", { label: "main" }).catch(() => undefined);
    await processEnded(app);
    await session.quit();
  });

  // A desktop with no polkit to ask the password (as on many minimal
  // desktops): the forgotten PIN is not a dead end, since the recovery key
  // sets a new one, and a different key replaces this computer's only when
  // the user says so.
  it("a forgotten PIN without password confirmation leads to the recovery key, and another key replaces the installed one only on the user's word", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const folder = join(home.home, "Documents", "Velmar", "Private");
    mkdirSync(folder, { recursive: true });
    const ours = ageKey(home.home, "ours");
    const other = ageKey(home.home, "other");
    const file = join(folder, "Diary.mdlock");
    ageLock(file, `# Diary\n${SECRET}\n`, [ours.recipient]);

    // No polkit on the bus the app asks: the password cannot be confirmed here.
    const session = await AppSession.start({ ...desktop.env, DBUS_SYSTEM_BUS_ADDRESS: desktop.env.DBUS_SESSION_BUS_ADDRESS });
    stops.push(() => session.quit());
    await until(async () => (await session.invoke("locked_files_import_recovery_key", { key: ours.key, pin: "2468" })).ok !== undefined, "locked files set up with our key");
    await session.invoke("locked_files_lock_now");
    await session.click(`.tree-node[data-tree-path="${folder}"]`);
    await session.click(`.tree-node[data-tree-path="${file}"]`);
    await until(() => session.find(GATE), "the PIN pad for the locked document");

    await clickText(session, `${GATE} button`, "Forgot PIN?");
    const help = await until(() => textOf(session, ".locked-gate-help"), "the gate's word on the unavailable password confirmation");
    expect(help).toContain("Password confirmation is unavailable on this computer. If you forgot your PIN, import your recovery key in Settings ▸ Privacy: it sets a new PIN.");
    expect((await session.invoke("locked_files_status")).ok).toMatchObject({ unlocked: false });

    // Settings offers the import although locked files are set up; the same key takes a new PIN and opens the file.
    await clickText(session, ".locked-gate-help button", "Open Settings");
    await importInSettings(session, `  ${ours.key} `, "1357");
    await until(async () => (await textOf(session, SETTINGS_REPORT)) === "Recovery key imported. Your locked files open with the new PIN.", "the import's report");
    await until(async () => (await textOf(session, ".ProseMirror"))?.includes(SECRET), "the document opened by the import");
    await session.invoke("locked_files_lock_now");
    expect((await session.invoke("locked_files_unlock_with_pin", { pin: "1357" })).ok).toEqual({ kind: "unlocked" });

    // Another key is refused first and changes nothing; replacing it is a second, explicit step.
    const storedKey = () =>
      spawnSync("secret-tool", ["lookup", "service", "com.velmar.app", "account", "locked-files-identity-v1"], {
        env: { ...process.env, ...desktop.env }, encoding: "utf8",
      }).stdout.trim();
    await importInSettings(session, other.key, "97531");
    await until(async () => (await textOf(session, SETTINGS_REPORT))?.startsWith("This computer already has a different locked-files key."), "the refusal of another key");
    expect(await textOf(session, ".settings-replace-key")).toContain("Replace it only if you no longer need the files locked with this computer's key");
    expect(storedKey()).toBe(ours.key);
    await clickText(session, "button", "Replace key");
    await until(async () => (await textOf(session, SETTINGS_REPORT)) === "Recovery key imported. Your locked files open with the new PIN.", "the replacement's report");
    expect(storedKey()).toBe(other.key);
  }, 300_000);

  // A file locked with age for this computer and a colleague opens here;
  // the first save would lock it for this computer only, so it asks first.
  it("asks before a save drops the other keys a file is locked for: cancel leaves the file as it was, keep editing locks it for this computer", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const folder = join(home.home, "Documents", "Velmar", "Shared");
    mkdirSync(folder, { recursive: true });
    const ours = ageKey(home.home, "ours");
    const colleague = ageKey(home.home, "colleague");
    const file = join(folder, "Plan.mdlock");
    ageLock(file, `# Plan\n${SECRET}\n`, [ours.recipient, colleague.recipient]);
    const original = readFileSync(file);

    const session = await AppSession.start(desktop.env);
    stops.push(() => session.quit());
    await until(async () => (await session.invoke("locked_files_import_recovery_key", { key: ours.key, pin: "2468" })).ok !== undefined, "locked files set up with our key");
    await session.click(`.tree-node[data-tree-path="${folder}"]`);
    await session.click(`.tree-node[data-tree-path="${file}"]`);
    await until(async () => (await textOf(session, ".ProseMirror"))?.includes(SECRET), "the shared document");

    const DIALOG = ".other-keys-dialog";
    await typeInto(session, "first thoughts");
    await until(() => session.find(DIALOG), "the question before the save");
    expect(await textOf(session, DIALOG)).toContain("This file also opens with other keys. Saving it here locks it for this computer only, so those keys can no longer open it.");
    expect(readFileSync(file).equals(original)).toBe(true);
    await clickText(session, `${DIALOG} button`, "Cancel");
    await until(async () => (await session.find(DIALOG)) === null && !(await textOf(session, ".ProseMirror"))?.includes("first thoughts"), "the edit undone");
    expect(await textOf(session, ".ProseMirror")).toContain(SECRET);
    expect(readFileSync(file).equals(original)).toBe(true);
    expect(ageOpen(file, colleague.file)).toContain(SECRET);

    await typeInto(session, "second thoughts");
    await until(() => session.find(DIALOG), "the question before the next save");
    expect(readFileSync(file).equals(original)).toBe(true);
    await clickText(session, `${DIALOG} button`, "Keep editing");
    await until(() => ageOpen(file, ours.file)?.includes("second thoughts"), "the edit saved, locked for this computer");
    expect(ageOpen(file, colleague.file)).toBeNull();
    expect(readFileSync(file, "utf8")).not.toContain("second thoughts");
    // Locked for this computer alone, later edits save without asking.
    await typeInto(session, "third thoughts");
    await until(() => ageOpen(file, ours.file)?.includes("third thoughts"), "a later edit saved");
    expect(await session.find(DIALOG)).toBeNull();
  }, 300_000);

  it("opens a locked document with the PIN, keeps it encrypted on disk and locks it when the screen saver starts", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    // The default library, which the first start shows in the sidebar.
    const root = join(home.home, "Documents", "Velmar");
    // The document goes into a folder the first start already lists: the
    // next start reads the saved tree's folders again, and the first app may
    // have saved its tree before the document was made.
    const folder = join(root, "Private");
    mkdirSync(folder, { recursive: true });
    const file = join(folder, "Secret.mdlock");
    const notes = join(root, "Notes.md");
    writeFileSync(notes, "# Notes\nthe second secret\n");

    const first = await AppSession.start(desktop.env);
    stops.push(() => first.quit());
    // The keyring may still be starting: setup is retried until it answers.
    const key = await until(async () => (await first.invoke("locked_files_setup", { pin: "2468" })).ok, "locked-files setup");
    expect(String(key)).toMatch(/^AGE-SECRET-KEY-1/);
    expect((await first.invoke("locked_file_create_exclusive", { path: file, contents: `# Plan\n${SECRET}\n` })).err).toBeUndefined();
    expect(readFileSync(file, "utf8")).not.toContain(SECRET);
    await first.quit();
    stops.pop();

    // A new process starts locked: the document waits behind the PIN pad.
    const session = await AppSession.start(desktop.env);
    stops.push(() => session.quit());
    await session.click(`.tree-node[data-tree-path="${folder}"]`);
    await session.click(`.tree-node[data-tree-path="${file}"]`);
    await until(() => session.find(GATE), "the PIN pad for the locked document");
    expect(await textOf(session, GATE)).toContain("Secret.mdlock is locked");

    // Five wrong PINs start the wait, which the pad counts down.
    await focusPad(session);
    const answers = ["Wrong PIN", "Wrong PIN", "Wrong PIN. 2 more tries before a wait.", "Wrong PIN. 1 more try before a wait."];
    const failures = async () => ((await session.invoke("locked_files_status")).ok as { failures: number }).failures;
    for (const [i, answer] of answers.entries()) {
      await session.keys("0000");
      await until(async () => (await failures()) === i + 1 && (await padReady(session)) && (await textOf(session, ".pin-pad-message")) === answer, answer).catch(async (error) => {
        throw new Error(`${error.message}: ${await failures()} failures, the pad says ${await textOf(session, ".pin-pad")}`);
      });
    }
    await session.keys("0000");
    // The pad counts down from 30 s; a loaded machine may show it a little later.
    const waitShown = async () => /^Too many wrong PINs\. Try again in (\d+) s\.$/.exec((await textOf(session, ".pin-pad-message")) ?? "");
    expect(Number((await until(waitShown, "the wait"))[1])).toBeLessThanOrEqual(30);
    expect((await session.invoke("locked_files_status")).ok).toMatchObject({ failures: 5, unlocked: false });

    // The right PIN, once the wait is over (moved on by a fresh record: the
    // recovery key replaces the PIN and clears the count, as for a forgotten one).
    expect((await session.invoke("locked_files_import_recovery_key", { key, pin: "1357" })).err).toBeUndefined();
    // The import unlocks, so the document asked for opens; then lock again.
    await until(async () => (await textOf(session, ".ProseMirror"))?.includes(SECRET), "the document opened by the import");
    // Another caller locks while typed text is not yet saved: it is saved all the same.
    await typeInto(session, TYPED_BEFORE_LOCK);
    await session.invoke("locked_files_lock_now");
    await until(() => session.find(GATE), "the PIN pad after locking");
    await until(() => padReady(session), "the pad to take keys");
    await focusPad(session);
    await session.keys("1357");
    await until(async () => (await session.find(GATE)) === null && (await textOf(session, ".ProseMirror"))?.includes(SECRET), "the unlocked document")
      .catch(async (error) => {
        throw new Error(`${error.message}; status ${JSON.stringify(await session.invoke("locked_files_status"))}; pad ${await textOf(session, ".locked-gate")}`);
      });
    expect(readFileSync(file, "utf8")).not.toContain(SECRET);
    expect(await textOf(session, ".ProseMirror")).toContain(TYPED_BEFORE_LOCK);

    // The screen saver turning on locks within the delay, and the text leaves the page.
    await typeInto(session, TYPED_BEFORE_SCREEN_LOCK);
    spawnSync("gdbus", ["emit", "--session", "--object-path", "/org/freedesktop/ScreenSaver", "--signal",
      "org.freedesktop.ScreenSaver.ActiveChanged", "true"], { env: { ...process.env, ...desktop.env } });
    await until(() => session.find(GATE), "the PIN pad after the screen locked", 30000);
    expect(await session.execute("return document.body.innerText.includes(arguments[0]);", SECRET)).toBe(false);
    expect((await session.invoke("locked_files_status")).ok).toMatchObject({ unlocked: false });
    // What was typed just before is in the file, encrypted. (Read with `age`
    // and the key: the delayed lock may still come and would lock a new unlock.)
    const keyFile = join(home.home, "identity.txt");
    writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });
    const opened = () => spawnSync("age", ["-d", "-i", keyFile, file], { encoding: "utf8" }).stdout ?? "";
    await until(() => opened().includes(TYPED_BEFORE_SCREEN_LOCK), "the text typed before the screen locked, in the file");
    expect(readFileSync(file, "utf8")).not.toContain(TYPED_BEFORE_SCREEN_LOCK);

    // Locking a Markdown document from its menu replaces it with its locked form.
    await chooseFromMenu(session, `.tree-node[data-tree-path="${notes}"]`, "Lock with PIN…");
    await until(() => session.find(".lock-dialog"), "the lock dialog");
    await session.click(".lock-dialog .dialog-button--primary");
    await until(() => existsSync(`${notes.slice(0, -3)}.mdlock`) && !existsSync(notes), "the locked copy in place of the document");
    expect(readFileSync(`${notes.slice(0, -3)}.mdlock`, "utf8")).not.toContain("the second secret");
    await until(async () => (await session.find(".lock-dialog")) === null, "the dialog to close");
    // Two starts and many steps: a loaded machine needs more than the default.
  }, 300_000);
});
