// Drives the real executable (the test build) through WebKitWebDriver: a
// private HOME and XDG folders per session, W3C WebDriver over plain HTTP.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { endProcess, withinBound } from "./child_end";
import { startWindowManager, type WindowManager } from "./window_manager";

export const repoRoot = resolve(__dirname, "../..");
// VELMAR_BINARY lets a second build tree run the same tests.
export const velmarBinary = process.env.VELMAR_BINARY ?? join(repoRoot, "build/test/velmar");

export interface AppHome {
  home: string;
  env: Record<string, string>;
}

// A fresh HOME with its own XDG folders, so no test sees another's files.
export function makeAppHome(): AppHome {
  const home = mkdtempSync(join(tmpdir(), "velmar-e2e-"));
  const dirs = {
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "run"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  return { home, env: { HOME: home, ...dirs } };
}

/** Waits until the process has ended: gone, or a zombie its parent has not reaped yet. */
export async function processEnded(pid: number): Promise<void> {
  const ended = () => {
    try {
      return readFileSync(`/proc/${pid}/stat`, "utf8").split(" ")[2] === "Z";
    } catch {
      return true;
    }
  };
  await until(ended, "the application to exit", 30000);
}

// The running Velmar windows started with this HOME (WebKitWebDriver
// starts the app itself, so its pid is not ours to know). An outside tool's
// `--mcp-stdio` process is no window: it outlives the app on purpose.
// Benchmarks pass another program's name to find the peer browser they ran.
// `anyHome` finds every process of the program, whatever its HOME.
export function appProcessIds(home: string, program = "velmar", { anyHome = false } = {}): number[] {
  const ids: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() !== program) continue;
      if (readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[1] === "--mcp-stdio") continue;
      if (anyHome || readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) ids.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return ids;
}

// Every process whose environment sets this HOME, whatever its program: the
// app, its web processes, and a peer a benchmark ran there.
export function processesWithHome(home: string): number[] {
  const entry = `HOME=${home}`;
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(entry);
      } catch {
        return false; // ended meanwhile, or not ours
      }
    })
    .map(Number);
}

/** The app's web processes, as the kernel names them (fifteen characters at most). */
export const webProcesses = (home: string): number[] =>
  processesWithHome(home).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim().startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });

export async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => ok(typeof address === "object" && address ? address.port : 0));
    });
  });
}

/** The socket inodes listening on a local TCP port, from the kernel's tables. */
function listeningInodes(port: number): Set<string> {
  const inodes = new Set<string>();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text = "";
    try {
      text = readFileSync(table, "utf8");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      // local address "ADDR:PORT" in hex, state 0A is LISTEN, the inode is the tenth field
      if (fields.length > 9 && fields[3] === "0A" && parseInt(fields[1].split(":")[1] ?? "", 16) === port) inodes.add(fields[9]);
    }
  }
  return inodes;
}

/** Whether the process itself holds a socket listening on the port. */
function listensOn(pid: number, port: number): boolean {
  const inodes = listeningInodes(port);
  if (inodes.size === 0) return false;
  let fds: string[] = [];
  try {
    fds = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return false;
  }
  return fds.some((fd) => {
    try {
      return inodes.has(/^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`))?.[1] ?? "");
    } catch {
      return false;
    }
  });
}

// A free port is only free until someone takes it: another slot's driver can
// take the one chosen here before this driver listens on it, and that driver
// would then answer this one's requests. So the driver counts as started only
// once it holds the listening socket itself; one that could not listen is
// replaced by another on a new port.
async function startDriver(env: Record<string, string>, errorOutput: string[]): Promise<{ driver: ChildProcess; base: string }> {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, ...env },
      stdio: ["ignore", "inherit", "pipe"],
    });
    driver.stderr!.on("data", (chunk: Buffer) => {
      errorOutput.push(chunk.toString());
      process.stderr.write(chunk);
    });
    const exited = new Promise<void>((done) => driver.once("exit", () => done()));
    let gone = false;
    void exited.then(() => (gone = true));
    // The driver listens within a fraction of a second: a short poll costs
    // nothing next to the app's own start, and the bound stays generous.
    const listening = await until(() => gone || (driver.pid !== undefined && listensOn(driver.pid, port)), "WebKitWebDriver to listen", 30000, 20).catch((error) => {
      driver.kill("SIGKILL");
      throw error;
    });
    if (listening && !gone) return { driver, base: `http://127.0.0.1:${port}` };
    if (attempt >= 5) throw new Error(`WebKitWebDriver could not listen on a free port in ${attempt} tries: ${errorOutput.join("").trim()}`);
  }
}

// WebKitWebDriver chooses the port the app's inspector is to listen on and
// lets it go before the app takes it: another program can take it meanwhile
// (a connection's own end among them), and the driver then waits for an app
// it can never reach. The app says so at once, and the start is made again.
class InspectorPortTaken extends Error {}
const INSPECTOR_FAILED = "Failed to start remote inspector server";
const INSPECTOR_TRIES = 3;

/** A signal raised once the app says its inspector could not listen. */
function watchInspectorStart(driver: ChildProcess, errorOutput: string[]): { failed: AbortSignal; stop(): void } {
  const controller = new AbortController();
  const look = () => {
    const said = errorOutput.join("");
    if (said.includes(INSPECTOR_FAILED)) controller.abort(new InspectorPortTaken(said.slice(said.indexOf(INSPECTOR_FAILED)).split("\n")[0]));
  };
  // Registered after the driver's own reader, so each chunk is in the output when looked at.
  driver.stderr!.on("data", look);
  look();
  return { failed: controller.signal, stop: () => void driver.stderr!.off("data", look) };
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it gives a truthy value or `ms` have passed.
export async function until<T>(probe: () => T | Promise<T>, what: string, ms = 30000, every = 50): Promise<NonNullable<T>> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value as NonNullable<T>;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// A fresh workspace folder granted through the grant file before launch.
export function seedGrantedWorkspace(home: AppHome, prefix: string): string {
  const root = realpathSync(mkdtempSync(join(tmpdir(), prefix)));
  const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
  mkdirSync(config, { recursive: true, mode: 0o700 });
  writeFileSync(
    join(config, "native-grants.json"),
    JSON.stringify({ schemaVersion: 1, grants: [{ role: "workspace", path: root, kind: "directory", grantedAt: "0" }] }, null, 2),
  );
  return root;
}

export interface InvokeOutcome {
  ok?: unknown;
  err?: unknown;
}

/** How a session starts beyond its environment and arguments. */
export interface StartOptions {
  /** Another browser of the same engine, started in place of the app (benchmarks). */
  peer?: { binary: string; program: string };
  /** Runs the window under a window manager of the session's own, ended with it: real key presses and clicks need one. */
  windowManager?: boolean;
}

export class AppSession {
  private constructor(
    private readonly driver: ChildProcess,
    private readonly base: string,
    private readonly id: string,
    /** The HOME the app runs with, which tells its processes apart from other tests' apps. */
    readonly home: string,
    /** What the driver and the app it started wrote to their error output so far, still shown as it comes. */
    readonly errorOutput: string[],
    /** The program's process name: the app, or a benchmark's peer browser. */
    readonly program = "velmar",
    private readonly windowManager?: WindowManager,
  ) {}

  // Starts WebKitWebDriver, which starts the app with --automation, and
  // waits until the interface page has loaded with its bridge. A benchmark
  // may start another browser of the same engine instead (`peer`), which has
  // no bridge to wait for.
  static async start(env: Record<string, string>, extraArgs: string[] = [], { peer, windowManager }: StartOptions = {}): Promise<AppSession> {
    const manager = windowManager ? await startWindowManager(env) : undefined;
    for (let attempt = 1; ; attempt++) {
      const errorOutput: string[] = [];
      let driver: ChildProcess | undefined;
      try {
        const started = await startDriver(env, errorOutput);
        driver = started.driver;
        return await AppSession.open(driver, started.base, env, extraArgs, errorOutput, peer, manager);
      } catch (error) {
        // A start that failed half way leaves neither the driver nor the app behind.
        driver?.kill("SIGKILL");
        const left = appProcessIds(env.HOME ?? "", peer?.program);
        for (const pid of left) {
          try {
            process.kill(pid, "SIGKILL");
          } catch {
            // already gone
          }
        }
        // The next app of this HOME would hand its start to one still ending.
        if (error instanceof InspectorPortTaken && attempt < INSPECTOR_TRIES) {
          await Promise.all(left.map(processEnded));
          continue;
        }
        await manager?.stop();
        // What the driver and the app printed says why a start never answered.
        const said = errorOutput.join("").trim().slice(-4000);
        throw said && error instanceof Error ? new Error(`${error.message}\nthe driver and the app printed:\n${said}`, { cause: error }) : error;
      }
    }
  }

  private static async open(
    driver: ChildProcess,
    base: string,
    env: Record<string, string>,
    extraArgs: string[],
    errorOutput: string[],
    peer: StartOptions["peer"],
    manager: WindowManager | undefined,
  ): Promise<AppSession> {
    const inspector = watchInspectorStart(driver, errorOutput);
    const created = await wd(
      base,
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            // A peer's page loads are waited for by the benchmark's own probe.
            ...(peer ? { pageLoadStrategy: "none" } : {}),
            "webkitgtk:browserOptions": { binary: peer?.binary ?? velmarBinary, args: ["--automation", ...extraArgs] },
          },
        },
      },
      inspector.failed,
    ).finally(inspector.stop);
    const session = new AppSession(driver, base, created.sessionId, env.HOME ?? "", errorOutput, peer?.program, manager);
    await session.command("POST", "/timeouts", { script: 30000 });
    if (!peer) await session.waitForFrame();
    return session;
  }

  async command(method: string, path: string, body?: unknown): Promise<any> {
    return wd(this.base, method, `/session/${this.id}${path}`, body);
  }

  async execute(script: string, ...args: unknown[]): Promise<any> {
    return this.command("POST", "/execute/sync", { script, args });
  }

  async executeAsync(script: string, ...args: unknown[]): Promise<any> {
    return this.command("POST", "/execute/async", { script, args });
  }

  // Calls a command through the injected bridge, as the page library does.
  async invoke(name: string, args: unknown = {}): Promise<InvokeOutcome> {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__VELMAR_INTERNALS__.invoke(arguments[0], arguments[1])
         .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: e }));`,
      name,
      args,
    );
  }

  // The first element matching a CSS selector, or null. The driver refuses a lookup
  // as "stale" when a matching element leaves the page while its handle is made;
  // asking again sees the page as it is now.
  async find(selector: string): Promise<string | null> {
    for (let attempt = 1; ; attempt++) {
      try {
        const found = await this.command("POST", "/elements", { using: "css selector", value: selector });
        return found.length ? (Object.values(found[0])[0] as string) : null;
      } catch (error) {
        if (attempt >= 5 || !String(error).includes("stale element reference")) throw error;
      }
    }
  }

  async click(selector: string): Promise<void> {
    const element = await until(() => this.find(selector), selector);
    await this.command("POST", `/element/${element}/click`, {});
  }

  // Presses keys one after another as a keyboard would. Each entry is text
  // typed character by character, a named key ("Enter", "Home"…), or a
  // chord such as "Control+Shift+z" that holds its modifiers.
  async keys(...presses: string[]): Promise<void> {
    const actions: { type: string; value: string }[] = [];
    const tap = (key: string) => actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    for (const press of presses) {
      const parts = press.split("+");
      const modifiers = parts.slice(0, -1);
      if (modifiers.length && modifiers.every((part) => MODIFIERS.has(part))) {
        for (const modifier of modifiers) actions.push({ type: "keyDown", value: KEYS[modifier] });
        tap(KEYS[parts.at(-1)!] ?? parts.at(-1)!);
        for (const modifier of modifiers.reverse()) actions.push({ type: "keyUp", value: KEYS[modifier] });
      } else if (press in KEYS) tap(KEYS[press]);
      else for (const char of press) tap(char);
    }
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.command("DELETE", "/actions");
  }

  // Pastes plain text into the focused element through a paste event that
  // carries the text, as the system clipboard would deliver it.
  async pasteText(text: string): Promise<boolean> {
    return this.execute(
      `const data = new DataTransfer();
       data.setData("text/plain", arguments[0]);
       let event;
       try { event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }); } catch { event = null; }
       if (!event || event.clipboardData !== data) {
         event = new Event("paste", { bubbles: true, cancelable: true });
         Object.defineProperty(event, "clipboardData", { value: data });
       }
       const target = document.activeElement ?? document.body;
       target.dispatchEvent(event);
       return event.defaultPrevented;`,
      text,
    );
  }

  // Each probe already waits for a page load under way, so a short pause
  // between probes only covers the moment before the load starts.
  async waitForBridge(): Promise<void> {
    await until(
      () =>
        this.execute("return document.readyState === 'complete' && !!window.__VELMAR_INTERNALS__;").catch(() => false),
      "the interface page to load",
      60000,
      20,
    );
  }

  /** Waits for the page and for the window to have read the saved state: until then it takes no input. */
  async waitForFrame(): Promise<void> {
    await this.waitForBridge();
    const loaded = "return !!document.querySelector('.app') && !document.querySelector('.app[aria-busy=\"true\"]');";
    await until(async () => (await this.execute(loaded).catch(() => false)) === true, "the window to read the saved state", 60000);
  }

  /** Ends the driver at once, as a crash would, so it neither ends its session nor the app it started. */
  killDriver(): void {
    this.driver.kill("SIGKILL");
  }

  // Ends the session, the driver, the app and its window manager, each within a bound. Whatever
  // is still running past its bound is killed, so nothing outlives the test,
  // and the quit then fails naming it. Ending the session makes the driver
  // kill the app it started, so the app is usually gone at once; should the
  // driver end before that kill, the app closes its window itself once its
  // driver is gone (the page saves first). `keptOpen` is for a test whose app
  // stays open on purpose (a close that could not save), which is killed
  // quietly after the short wait.
  async quit({ keptOpen = false } = {}): Promise<void> {
    const stuck: string[] = [];
    const ended = await withinBound(this.command("DELETE", "").then(() => true, () => true), SESSION_END_MS);
    if (!ended) stuck.push(`the WebDriver session did not end within ${SESSION_END_MS / 1000} s`);
    if (!(await endProcess(this.driver, DRIVER_END_MS)))
      stuck.push(`WebKitWebDriver (pid ${this.driver.pid}) was still running ${DRIVER_END_MS / 1000} s after it was asked to end`);
    const appEndMs = keptOpen ? 5000 : APP_END_MS;
    const gone = () => appProcessIds(this.home, this.program).length === 0;
    const end = Date.now() + appEndMs;
    while (!gone() && Date.now() < end) await sleep(50);
    const left = appProcessIds(this.home, this.program);
    for (const pid of left) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    if (left.length && !keptOpen)
      stuck.push(`the app (pid ${left.join(", ")}) was still running ${appEndMs / 1000} s after its session ended`);
    await until(gone, `the killed app (pid ${left.join(", ")}) to end`, 10000);
    if (this.windowManager && !(await this.windowManager.stop())) stuck.push("the window manager was still running after it was asked to end");
    if (stuck.length) throw new Error(`quitting left processes running, now killed: ${stuck.join("; ")}`);
  }
}

// Bounds of quitting: the app bounds its own quit at 20 s, so the harness
// waits longer than that before it calls the app stuck.
const SESSION_END_MS = 30000;
const DRIVER_END_MS = 10000;
const APP_END_MS = 30000;

// WebDriver key codes for the named keys `keys` understands.
const KEYS: Record<string, string> = {
  Enter: "\uE007",
  Backspace: "\uE003",
  Delete: "\uE017",
  Home: "\uE011",
  End: "\uE010",
  Left: "\uE012",
  Right: "\uE014",
  Up: "\uE013",
  Down: "\uE015",
  Shift: "\uE008",
  Control: "\uE009",
  Alt: "\uE00A",
  Escape: "\uE00C",
  Tab: "\uE004",
};
const MODIFIERS = new Set(["Shift", "Control", "Alt"]);

// Longer than any script the page runs (30 s) and any page load it waits for.
const WEBDRIVER_CALL_MS = 90000;

/** `failed` ends the call early with its reason: what the driver waits for will not come. */
async function wd(base: string, method: string, path: string, body?: unknown, failed?: AbortSignal): Promise<any> {
  const bound = AbortSignal.timeout(WEBDRIVER_CALL_MS);
  const response = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: failed ? AbortSignal.any([bound, failed]) : bound,
  }).catch((error: Error) => {
    if (failed?.aborted) throw failed.reason;
    throw new Error(`${method} ${path}: WebKitWebDriver did not answer (${error.message})`);
  });
  const json = (await response.json()) as { value: any };
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

// Opens a row's context menu as a right click does and chooses the entry.
export async function chooseFromMenu(session: AppSession, rowSelector: string, label: string): Promise<void> {
  await until(() => session.find(rowSelector), rowSelector);
  await session.execute(
    `const row = document.querySelector(arguments[0]); const box = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
    rowSelector,
  );
  const entry = `[...document.querySelectorAll(".context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === arguments[0])`;
  await until(async () => (await session.execute(`return (${entry}) ?? null;`, label)) !== null, `the menu entry ${label}`);
  await session.execute(`(${entry}).click();`, label);
  await until(async () => (await session.find(".context-menu-item")) === null, "the menu to close");
}

// The first element matching a selector whose trimmed text is `text`, or null.
export async function elementWithText(session: AppSession, selector: string, text: string): Promise<string | null> {
  const found = await session.execute(
    "return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null;",
    selector,
    text,
  );
  return found ? (Object.values(found)[0] as string) : null;
}

// Clicks the first element of that text once it can take the click: a
// control still disabled (a status being read) would drop it.
export async function clickText(session: AppSession, selector: string, text: string): Promise<void> {
  const element = await until(async () => {
    const found = await session.execute(
      `return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled && e.getAttribute("aria-disabled") !== "true") ?? null;`,
      selector,
      text,
    );
    return found ? (Object.values(found)[0] as string) : null;
  }, `${selector} "${text}" to take a click`);
  await session.command("POST", `/element/${element}/click`, {});
}

export const SETTINGS_DIALOG = '[role="dialog"][aria-label="Settings"]';

// Opens Settings on one of its tabs. The window's menu takes the shortcut and
// tells the page, whose listener may still be registering after the frame
// shows: a press that early is lost, so it is pressed again until Settings
// opens (a press while Settings is open leaves it open).
export async function openSettingsTab(session: AppSession, tab: string, wait = 60_000): Promise<void> {
  await until(() => session.find(".user-menu-trigger"), "the app to be ready", wait);
  await until(
    async () => {
      if (await session.find(SETTINGS_DIALOG)) return true;
      await session.keys("Control+,");
      return session.find(SETTINGS_DIALOG);
    },
    "Settings",
    wait,
    1000,
  );
  await clickText(session, `${SETTINGS_DIALOG} [role="tab"]`, tab);
}

export const textOf = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;", selector);

/** The text of every element matching `selector`, one per line. */
export const textsOf = (session: AppSession, selector: string): Promise<string> =>
  session.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent).join('\\n');", selector);

/** Waits until the elements matching `selector` read `wanted`; a timeout says what `around` reads then. */
export function untilTextIn(session: AppSession, selector: string, wanted: string, ms: number, around = "body"): Promise<boolean> {
  return until(async () => (await textsOf(session, selector)).includes(wanted), `${wanted} in ${selector}`, ms).catch(async (error) => {
    throw new Error(`${error.message}; ${around} reads ${JSON.stringify((await textsOf(session, around)).slice(0, 800))}`);
  });
}

// A session bus of the test's own with an unlocked keyring on it.
export function privateDesktop(home: AppHome): { env: Record<string, string>; stop: () => void } {
  const bus = spawnSync("dbus-daemon", ["--session", "--print-address=1", "--print-pid=1", "--fork"], { encoding: "utf8" });
  const [address, pid] = bus.stdout.trim().split("\n");
  const env = { ...home.env, DBUS_SESSION_BUS_ADDRESS: address! };
  const keyring: ChildProcess = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin!.end("\n");
  return {
    env,
    stop: () => {
      keyring.kill();
      process.kill(Number(pid));
    },
  };
}

export const ORGANIZE_DIALOG = ".organize-projects-dialog";

// A library still waiting to be organized opens the Organize Projects dialog
// once the page is ready. Tests that do not organize close it here; it then
// stays closed until the app restarts (page reloads included).
/** The WebDriver key that marks an element reference in an action's origin. */
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** One mouse's sequence of actions, as WebDriver's perform-actions takes it. */
export const pointerActions = (actions: unknown[]) => ({ actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });

/** Drags one element onto another the way the page's drags start: a press,
 * 12 pixels of movement, then onto the target (`dy` below its middle) and release. */
export async function dragElement(session: AppSession, source: string, target: string, dy = 0): Promise<void> {
  await session.command("POST", "/actions", pointerActions([
    { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 12, duration: 50 },
    { type: "pointerMove", origin: { [ELEMENT]: target }, x: 0, y: dy, duration: 100 },
    { type: "pointerUp", button: 0 },
  ]));
  await session.command("DELETE", "/actions");
}

export async function dismissOrganize(session: AppSession): Promise<void> {
  await until(() => session.find(ORGANIZE_DIALOG).catch(() => null), "the Organize Projects dialog", 60000);
  await clickText(session, `${ORGANIZE_DIALOG} button`, "Cancel");
  await until(async () => (await session.find(ORGANIZE_DIALOG).catch(() => "")) === null, "the Organize Projects dialog to close", 30000);
}

/**
 * Makes the session collection the keyring's default on the test's bus, so
 * the app files its secrets there: the login one waits for a password prompt
 * nobody answers.
 */
export async function useSessionKeyring(env: NodeJS.ProcessEnv): Promise<void> {
  const setAlias = ["call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.SetAlias", "default", "/org/freedesktop/secrets/collection/session"];
  await until(() => spawnSync("gdbus", setAlias, { env, timeout: 10_000 }).status === 0, "the keyring on the test's bus", 30_000, 200);
}
