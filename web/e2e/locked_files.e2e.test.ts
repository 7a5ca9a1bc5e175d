// Locked files in the running app, with a real keyring (gnome-keyring on the
// app's own session bus): a locked document opens only after the PIN, its
// file on disk is never plain text, wrong PINs start the wait, and the screen
// saver turning on closes it again; text typed just before a lock is kept.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, chooseFromMenu, makeAppHome, privateDesktop, processEnded, until } from "./app_session";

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
