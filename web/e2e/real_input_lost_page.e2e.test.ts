// The window's web process ends under its page (killed here, as a crash or
// the memory limit ends it): the page comes back by itself once; lost again
// soon after, the user is offered the reload instead of a window that keeps
// going blank, and the window still closes through the window manager.
// The app runs without a driver, which would end its session with the page.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { makeAppHome, webProcesses, until, velmarBinary, type AppHome } from "./app_session";
import { Accessibility } from "./atspi";
import { endProcess } from "./child_end";
import { xdotool } from "./real_input";
import { startWindowManager, type WindowManager } from "./window_manager";

const FOUND_MS = 30_000;
const RELOADED = "Velmar: Web Content process terminated; reloading webview main\n";


// Whether a web process has been running for two seconds. The engine ends the
// whole app when a web process it is still starting dies before it reported
// in, which is no page ending under the window: the kills wait until then.
const LAUNCHED_S = 2;
const CLOCK_TICKS = 100;
function launched(pid: number): boolean {
  try {
    const started = Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "").split(" ")[19]) / CLOCK_TICKS;
    return Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) - started >= LAUNCHED_S;
  } catch {
    return false;
  }
}

describe("a window whose web process ends", () => {
  let home: AppHome;
  let manager: WindowManager | undefined;
  let app: ChildProcess | undefined;
  afterEach(async () => {
    if (app) await endProcess(app, 5000);
    for (const pid of webProcesses(home.home)) process.kill(pid, "SIGKILL");
    await manager?.stop();
    app = manager = undefined;
  });

  async function start() {
    home = makeAppHome();
    manager = await startWindowManager(home.env);
    const child = spawn(velmarBinary, [], { env: { ...process.env, ...home.env, NO_AT_BRIDGE: "0" }, stdio: ["ignore", "ignore", "pipe"] });
    app = child;
    let errors = "";
    child.stderr!.on("data", (chunk: Buffer) => (errors += chunk.toString()));
    const exited = new Promise<[number | null, string | null]>((resolve) => child.on("exit", (code, signal) => resolve([code, signal])));
    const window = await until(async () => (await xdotool("search", "--onlyvisible", "--pid", String(child.pid)).catch(() => "")).split("\n").filter(Boolean)[0], "the app's window", FOUND_MS, 100);
    // The page has run once it keeps something in its local storage; by then
    // the process the view started with has handed the page to its own.
    const storage = join(home.env.XDG_DATA_HOME!, "com.velmar.app/webview/localstorage/velmar_localhost_0.localstorage");
    await until(() => (existsSync(storage) && webProcesses(home.home).length === 1) || null, "the page's start", FOUND_MS);
    /** Kills the page's web process and waits for the one that takes its place, if any. */
    const lose = async (comesBack: boolean) => {
      const [lost] = await until(() => {
        const pids = webProcesses(home.home);
        return pids.length === 1 && launched(pids[0]!) ? pids : null;
      }, "the page's web process", FOUND_MS);
      process.kill(lost!, "SIGKILL");
      if (comesBack) await until(() => webProcesses(home.home).some((pid) => pid !== lost) || null, "a new web process for the reloaded page", FOUND_MS);
    };
    const ended = () => until(() => Promise.race([exited, new Promise<null>((r) => setTimeout(() => r(null), 100))]), "the app to end", FOUND_MS);
    const said = () => errors;
    return { window, lose, ended, said };
  }

  async function offerTexts(): Promise<string[]> {
    const bus = new Accessibility({ ...process.env, ...home.env });
    return until(() => bus.alertTexts(), "the offer on the accessibility bus", FOUND_MS, 200);
  }

  const offerWindow = async () => (await xdotool("search", "--onlyvisible", "--name", "^Velmar stopped$").catch(() => "")).split("\n").filter(Boolean)[0] || null;

  it.each([
    ["Reload", "alt+r", true],
    ["Quit", "alt+q", false],
  ] as const)("is reloaded once, then offered the reload; %s does what it says", async (_, key, reloads) => {
    const { window, lose, ended, said } = await start();
    await lose(true);
    expect(said()).toContain(RELOADED);
    await lose(false);
    const offer = await until(offerWindow, "the offer to reload", FOUND_MS, 100);
    const texts = await offerTexts();
    expect(texts).toContain("The Velmar window stopped unexpectedly.");
    expect(texts).toContain("It stopped again soon after it was reloaded. Unsaved changes in the open document may be lost.");
    expect(texts).toEqual(expect.arrayContaining(["Quit", "Reload"]));
    expect(said().split(RELOADED).length - 1).toBe(1);
    await xdotool("windowactivate", "--sync", offer).catch(() => undefined);
    await xdotool("key", key);
    if (reloads) {
      await until(() => webProcesses(home.home).length > 0 || null, "the page's web process after Reload", FOUND_MS);
      expect(said().split(RELOADED).length - 1).toBe(2);
      // The window goes through the window manager as before.
      await xdotool("windowactivate", "--sync", window).catch(() => undefined);
      await xdotool("key", "alt+F4");
    }
    expect(await ended()).toEqual([0, null]);
  }, 240_000);
});
