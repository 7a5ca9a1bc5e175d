// Shared helpers of the outside-client tests: the test build's executables,
// the bridge harness (a running bridge with a scripted page), and a raw
// line driver for the stdio mode.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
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

// A running bridge whose page answers by each call's `mode` argument.
export async function startBridge() {
  const dir = mkdtempSync("/tmp/vmc-");
  const child = spawn(path.join(build, "velmar-automation-harness"), ["--dir", dir], {
    stdio: ["pipe", "pipe", "inherit"],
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
