// Shared helpers of the outside-client tests: the test build's executables,
// the bridge harness (a running bridge with a scripted page), the real
// application with automation on, and a raw line driver for the stdio mode.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import readline from "node:readline";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../../../..");
export const build = process.env.VELMAR_TEST_BUILD ?? path.join(root, "build/test");
export const velmar = path.join(build, "velmar");
export const toolsJson = path.join(build, "generated/automation/tools.json");
// The client libraries are the interface's development dependencies.
export const requireWeb = createRequire(path.join(root, "web/package.json"));

// Lines of a child's stdout, as an async queue.
function lineQueue(stream) {
  const lines = [];
  const waiters = [];
  readline.createInterface({ input: stream }).on("line", (line) => {
    const waiter = waiters.shift();
    if (waiter) waiter(line);
    else lines.push(line);
  });
  return () => (lines.length ? Promise.resolve(lines.shift()) : new Promise((resolve) => waiters.push(resolve)));
}

// A running bridge whose page answers by each call's `mode` argument. With
// `quiet`, the bridge's own notes on standard error are dropped; with
// `notReady`, the page never declares itself ready.
export async function startBridge({ quiet = false, notReady = false } = {}) {
  const dir = mkdtempSync("/tmp/vmc-");
  const child = spawn(path.join(build, "velmar-automation-harness"), ["--dir", dir, ...(notReady ? ["--not-ready"] : [])], {
    stdio: ["pipe", "pipe", quiet ? "ignore" : "inherit"],
  });
  const next = lineQueue(child.stdout);
  const { socket } = JSON.parse(await next());
  const events = [];
  const listeners = [];
  (async () => {
    for (;;) {
      const line = await next();
      const event = JSON.parse(line);
      events.push(event);
      for (const listener of listeners.splice(0)) listener();
    }
  })();
  // Resolves once `count` events named `name` have arrived.
  async function waitFor(name, count = 1) {
    for (;;) {
      const found = events.filter((e) => e.event === name);
      if (found.length >= count) return found.map((e) => e.payload);
      await new Promise((resolve) => listeners.push(resolve));
    }
  }
  async function stop() {
    child.stdin.end();
    await new Promise((resolve) => child.once("exit", resolve));
    rmSync(dir, { recursive: true, force: true });
  }
  return { socket, events, waitFor, stop };
}

// The processes whose environment sets HOME to `home`.
function processesWithHome(home) {
  const entry = `HOME=${home}`;
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(entry);
      } catch {
        return false;  // ended meanwhile, or not ours
      }
    })
    .map(Number);
}

// The real application with automation switched on from the environment,
// in a private HOME, display and session bus. `socket` is read from the
// descriptor it publishes; `library` is its default workspace folder.
export async function startApp() {
  const home = mkdtempSync("/tmp/vma-");
  const dirs = { run: "run", config: "config", data: "data", cache: "cache" };
  for (const dir of Object.values(dirs)) mkdirSync(path.join(home, dir), { mode: 0o700 });
  const library = path.join(home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  const runtime = path.join(home, dirs.run);
  const descriptor = path.join(home, dirs.config, "com.velmar.app/mcp/desktop.json");
  const child = spawn("dbus-run-session", ["--", "xvfb-run", "-a", velmar], {
    detached: true,
    stdio: "ignore",
    env: {
      ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: path.join(home, dirs.config),
      XDG_DATA_HOME: path.join(home, dirs.data), XDG_CACHE_HOME: path.join(home, dirs.cache),
      VELMAR_MCP_ENABLED: "1", NO_AT_BRIDGE: "1",
    },
  });
  for (let i = 0; i < 600 && !existsSync(descriptor); i++) await new Promise((r) => setTimeout(r, 50));
  if (!existsSync(descriptor)) throw new Error("the application published no MCP descriptor");
  const { socketPath } = JSON.parse(readFileSync(descriptor, "utf8"));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  // The app and the services its session bus started (the calendar and
  // address-book factories) write into HOME until they end, and those
  // services can outlive the session: the folder goes once every process
  // with this HOME has ended.
  async function stop() {
    try { process.kill(-child.pid, "SIGTERM"); } catch {}
    if (child.exitCode === null && child.signalCode === null) await exited;
    for (let i = 0; i < 300; i++) {
      const left = processesWithHome(home);
      if (left.length === 0) break;
      for (const pid of left) try { process.kill(pid, "SIGTERM"); } catch {}
      await new Promise((r) => setTimeout(r, 100));
    }
    rmSync(home, { recursive: true, force: true });
  }
  return { home, runtime, descriptor, library, socket: socketPath, stop };
}

// Resolves once the page answers tool calls (they say "still loading" until it
// declares itself ready).
export async function whenServing(client, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const result = await client.callTool({ name: "velmar_get_workspace", arguments: {} });
    if (!result.isError) return result;
    if (Date.now() > end) throw new Error(`the page did not serve: ${JSON.stringify(result.content)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The stdio mode driven line by line.
export function startStdio(args) {
  const child = spawn(velmar, args, { stdio: ["pipe", "pipe", "pipe"] });
  const next = lineQueue(child.stdout);
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  return {
    child,
    send: (message) => child.stdin.write((typeof message === "string" ? message : JSON.stringify(message)) + "\n"),
    next: async () => JSON.parse(await next()),
    exited,
    stderr: () => stderr,
  };
}

export const initializeParams = (protocolVersion = "2025-06-18") => ({
  protocolVersion,
  capabilities: {},
  clientInfo: { name: "raw", version: "1" },
});
