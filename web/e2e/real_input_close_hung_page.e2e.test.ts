// Closing the window through the window manager (Alt+F4 under Openbox, which
// sends the window its delete request) while the page cannot answer: a script
// that never ends, a stopped web process, a web process lost on the way. The
// core tells the user what may be lost, and the window goes when they choose
// to quit, within a bound; a page that answers still decides for itself.
import { execFile } from "node:child_process";
import { writeFileSync, chmodSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, processEnded, webProcesses, seedGrantedWorkspace, sleep, until, type AppHome } from "./app_session";
import { Accessibility } from "./atspi";
import { editorText, typeInEditor } from "./document_editor";
import { RealWindow, xdotool } from "./real_input";

const TITLE = "Velmar is not responding";
const FOUND_MS = 30_000;
// Past the engine's own wait for a page to take an input event.
const UNRESPONSIVE_AFTER_MS = 4000;

const signalAll = (pids: number[], signal: NodeJS.Signals) => {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // already gone
    }
  }
};

const dialogWindows = async () => (await xdotool("search", "--onlyvisible", "--name", `^${TITLE}$`).catch(() => "")).split("\n").filter(Boolean);

describe("closing the window", () => {
  let home: AppHome;
  let session: AppSession | undefined;
  afterEach(async () => {
    // A stopped web process left by a failed case must not outlive it.
    signalAll(webProcesses(home.home), "SIGKILL");
    await session?.quit({ keptOpen: true });
    session = undefined;
  });

  async function start(args: string[] = [], env: Record<string, string> = {}) {
    session = await AppSession.start({ ...home.env, NO_AT_BRIDGE: "0", ...env }, args, { windowManager: true });
    await session.waitForFrame();
    const window = await RealWindow.of(session);
    const [app] = appProcessIds(home.home);
    return { session, window, app: app! };
  }

  // The loop starts once the driver has had the script's answer; the page is
  // hung once a script of the driver's gets no answer (left pending: it ends
  // with the app, or is answered when the page comes back).
  async function loopForever(s: AppSession) {
    await busyFor(s, null);
  }
  async function busyFor(s: AppSession, ms: number | null) {
    await s.execute("const ms = arguments[0]; setTimeout(() => { const end = Date.now() + (ms ?? Infinity); while (Date.now() < end) {} }, 300); return 1;", ms);
    await until(
      () => Promise.race([s.execute("return 1;").then(() => null, () => null), sleep(2000).then(() => true)]),
      "the page to stop answering",
      FOUND_MS,
    );
  }

  async function closeByWindowManager(window: RealWindow) {
    await xdotool("windowactivate", "--sync", window.id).catch(() => undefined);
    await xdotool("key", "alt+F4");
  }

  // The pointer on the close button at the right of Openbox's title bar,
  // which lies just above the window: a click there is no input to the page.
  async function pointAtCloseButton(window: RealWindow) {
    const info = await new Promise<string>((resolve, reject) =>
      execFile("xwininfo", ["-id", window.id], { timeout: 10_000 }, (error, out) => (error ? reject(error) : resolve(out))),
    );
    const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
    const [x, y, width] = [field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width")];
    await xdotool("mousemove", String(x + width - 10), String(y - 10));
  }

  /** The native dialog's labels and buttons, read as a screen reader reads them. */
  async function dialogTexts(): Promise<string[]> {
    const bus = new Accessibility({ ...process.env, ...home.env });
    return until(() => bus.alertTexts(), "the dialog on the accessibility bus", FOUND_MS, 200);
  }

  const hangs: [string, (session: AppSession) => Promise<void>][] = [
    ["a script that never ends", loopForever],
    ["a stopped web process", async () => signalAll(webProcesses(home.home), "SIGSTOP")],
  ];

  it.each(hangs)("whose page hangs in %s: says what may be lost, and quits when the user chooses to", async (_, hang) => {
    home = makeAppHome();
    const { session, window, app } = await start();
    await hang(session);
    await closeByWindowManager(window);
    const [dialog] = await until(async () => ((await dialogWindows()).length ? dialogWindows() : null), "the not-responding dialog", FOUND_MS, 100);
    const texts = await dialogTexts();
    expect(texts).toContain("The Velmar window is not responding.");
    expect(texts).toContain("Velmar cannot reach the open document to save it: unsaved changes in it may be lost if you quit now.");
    expect(texts).toEqual(expect.arrayContaining(["Wait", "Quit Anyway"]));

    // Waiting keeps the window; the next close asks again.
    await xdotool("windowactivate", "--sync", dialog!).catch(() => undefined);
    await xdotool("key", "alt+w");
    await until(async () => (await dialogWindows()).length === 0 || null, "the dialog to go after Wait", FOUND_MS, 100);
    expect(appProcessIds(home.home)).toContain(app);
    await closeByWindowManager(window);
    const [again] = await until(async () => ((await dialogWindows()).length ? dialogWindows() : null), "the dialog on the second close", FOUND_MS, 100);
    await xdotool("windowactivate", "--sync", again!).catch(() => undefined);
    await xdotool("key", "alt+q");
    await processEnded(app);
    // The hung web process goes with the app instead of spinning or staying stopped.
    await until(() => webProcesses(home.home).length === 0 || null, "the app's web processes to end", FOUND_MS);
  }, 240_000);

  // A window that does not close is closed again and again with its close
  // button: no close puts off the question the first one brings.
  it.each(hangs)("whose page hangs in %s and is closed again and again: asks all the same", async (_, hang) => {
    home = makeAppHome();
    const { session, window, app } = await start();
    await hang(session);
    await pointAtCloseButton(window);
    await until(
      async () => {
        if ((await dialogWindows()).length) return true;
        await xdotool("click", "1");
        await sleep(1000);
        return null;
      },
      "the not-responding dialog while the window is closed again and again",
      FOUND_MS,
      0,
    );
    expect(appProcessIds(home.home)).toContain(app);
  }, 240_000);

  // A window the user clicked into while it was frozen: the engine has found
  // its page unresponsive before the close comes. The page that comes back
  // hears the close all the same, and decides.
  it("whose stopped page was clicked before the close and comes back: the page decides after all", async () => {
    home = makeAppHome();
    const { session, window, app } = await start();
    const pids = webProcesses(home.home);
    signalAll(pids, "SIGSTOP");
    await window.pressInWindow("shift");
    // The engine gives a page a few seconds to take an input event before it
    // counts it unresponsive.
    await sleep(UNRESPONSIVE_AFTER_MS);
    await closeByWindowManager(window);
    await until(async () => (await dialogWindows()).length > 0 || null, "the not-responding dialog", FOUND_MS, 100);
    signalAll(pids, "SIGCONT");
    await until(async () => (await dialogWindows()).length === 0 || null, "the dialog to go once the page answers", 60_000, 100);
    await processEnded(app);
    expect(session.errorOutput.join("")).not.toContain("Velmar: closing the window without its page");
  }, 240_000);

  // The engine's finding only tells someone at the window early: a quit no
  // one may be at the window for still gives the page its whole bound.
  it("whose stopped page was clicked before a signal to end and comes back in time: closes by itself", async () => {
    home = makeAppHome();
    const { session, window, app } = await start();
    const pids = webProcesses(home.home);
    signalAll(pids, "SIGSTOP");
    await window.pressInWindow("shift");
    await sleep(UNRESPONSIVE_AFTER_MS);
    process.kill(app, "SIGTERM");
    // Well within the bound, and past the app's handling of the signal.
    await sleep(500);
    signalAll(pids, "SIGCONT");
    await processEnded(app);
    expect(session.errorOutput.join("")).not.toContain("Velmar: closing the window without its page");
  }, 240_000);

  // A signal to end came first: a close by someone at the window meanwhile
  // does not make the app wait for an answer to a dialog.
  it.each(hangs)("whose page hangs in %s: a signal to end and then a close still end the app without asking", async (_, hang) => {
    home = makeAppHome();
    const { session, window, app } = await start();
    await hang(session);
    process.kill(app, "SIGTERM");
    await closeByWindowManager(window);
    await processEnded(app);
    expect(session.errorOutput.join("")).toContain("Velmar: closing the window without its page\n");
  }, 240_000);

  it("whose page is busy past the bound and then comes back: the page decides after all", async () => {
    home = makeAppHome();
    const { session, window, app } = await start();
    // Far past the bound: the dialog is up well before the page is free.
    await busyFor(session, 20_000);
    await closeByWindowManager(window);
    await until(async () => (await dialogWindows()).length > 0 || null, "the not-responding dialog", FOUND_MS, 100);
    // Free again, the page hears the close: the dialog goes, and with nothing
    // unsaved its own close guard closes the window.
    await until(async () => (await dialogWindows()).length === 0 || null, "the dialog to go once the page answers", 60_000, 100);
    await processEnded(app);
    expect(session.errorOutput.join("")).not.toContain("Velmar: closing the window without its page");
  }, 240_000);

  // The desktop ending its session, or a terminal its job: no one may be at
  // the window to choose.
  it.each(hangs)("whose page hangs in %s: a signal to end ends the app without asking", async (_, hang) => {
    home = makeAppHome();
    const { session, app } = await start();
    await hang(session);
    process.kill(app, "SIGTERM");
    await processEnded(app);
    expect(session.errorOutput.join("")).toContain("Velmar: closing the window without its page\n");
    await until(() => webProcesses(home.home).length === 0 || null, "the app's web processes to end", FOUND_MS);
  }, 240_000);

  it.each([
    ["on its way", false],
    ["with the dialog up", true],
  ] as const)("whose web process is lost while the close waits, %s: goes without asking", async (_, asked) => {
    home = makeAppHome();
    // The window goes while the engine still tells its view that the process
    // ended: a critical warning there is a use of a freed view, and ends the app.
    const { session, window, app } = await start([], { G_DEBUG: "fatal-criticals" });
    await loopForever(session);
    await closeByWindowManager(window);
    if (asked) await until(async () => (await dialogWindows()).length > 0 || null, "the not-responding dialog", FOUND_MS, 100);
    signalAll(webProcesses(home.home), "SIGKILL");
    await processEnded(app);
    const said = session.errorOutput.join("");
    expect(said).not.toContain("CRITICAL");
    if (asked) expect(said).not.toContain("reloading webview main");
  }, 240_000);

  // Quit from the keyboard is closing the window as well: held, it asks too.
  // The page has the first say over every key, so the hold counts from when
  // the engine finds that the page takes no input; it is held past that.
  it("whose page hangs in a script that never ends: a held Quit asks too, and Quit Anyway ends the app", async () => {
    home = makeAppHome();
    const { session, window, app } = await start();
    await loopForever(session);
    await xdotool("windowactivate", "--sync", window.id).catch(() => undefined);
    await xdotool("key", "--delay", "50", "--repeat", String((UNRESPONSIVE_AFTER_MS + 2000) / 50), "ctrl+q");
    const [dialog] = await until(async () => ((await dialogWindows()).length ? dialogWindows() : null), "the not-responding dialog", FOUND_MS, 100);
    expect(appProcessIds(home.home)).toContain(app);
    await xdotool("windowactivate", "--sync", dialog!).catch(() => undefined);
    await xdotool("key", "alt+q");
    await processEnded(app);
    expect(session.errorOutput.join("")).toContain("Velmar: closing the window without its page\n");
  }, 240_000);

  it("whose page answers: leaves the decision to the page, which keeps the window while text is unsaved", async () => {
    home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-close-");
    const path = join(root, "Plan.md");
    writeFileSync(path, "# Plan\n\nkeep\n");
    chmodSync(path, 0o444);
    const { session, window, app } = await start([path]);
    await until(async () => (await editorText(session))?.includes("keep"), "the document", FOUND_MS);
    await typeInEditor(session, " unsaved");
    await until(() => session.execute("return document.querySelector('.error-toast')?.textContent?.includes('read-only') || null;"), "the failed save", FOUND_MS);
    await closeByWindowManager(window);
    const listed = await until(() => session.execute("return document.querySelector('.close-failure-dialog')?.textContent ?? null;"), "the page's close-failure dialog", FOUND_MS);
    expect(listed).toContain("Plan.md");
    // The page's answer came before its dialog: one more round trip through
    // the page, and no native dialog stands beside it.
    expect(await session.execute("return 1;")).toBe(1);
    expect(await dialogWindows()).toEqual([]);
    expect(appProcessIds(home.home)).toContain(app);
  }, 240_000);
});
