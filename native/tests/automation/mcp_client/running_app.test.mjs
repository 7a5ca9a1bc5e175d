// The real application with automation switched on from the environment:
// its endpoint lives in the runtime folder, owner-only, and the official
// client reaches it through --mcp-stdio by the published descriptor.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";

import { requireWeb, velmar } from "./harness.mjs";

const { Client } = requireWeb("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = requireWeb("@modelcontextprotocol/sdk/client/stdio.js");

const home = mkdtempSync("/tmp/vma-");
const runtime = path.join(home, "run");
const descriptor = path.join(home, "config/com.velmar.app/mcp/desktop.json");
let app;

before(async () => {
  for (const dir of ["run", "config", "data", "cache"]) mkdirSync(path.join(home, dir), { mode: 0o700 });
  // Its own display and session bus, so the test also runs outside the suite's session.
  app = spawn("dbus-run-session", ["--", "xvfb-run", "-a", velmar], {
    detached: true,
    stdio: "ignore",
    env: {
      ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: path.join(home, "config"),
      XDG_DATA_HOME: path.join(home, "data"), XDG_CACHE_HOME: path.join(home, "cache"),
      VELMAR_MCP_ENABLED: "1", NO_AT_BRIDGE: "1",
    },
  });
  for (let i = 0; i < 600 && !existsSync(descriptor); i++) await new Promise((r) => setTimeout(r, 50));
});

after(() => {
  try { process.kill(-app.pid, "SIGTERM"); } catch {}
  rmSync(home, { recursive: true, force: true });
});

test("the descriptor names an owner-only socket in the runtime folder", () => {
  const { pid, protocolVersion, socketPath } = JSON.parse(readFileSync(descriptor, "utf8"));
  assert.equal(protocolVersion, 1);
  assert.ok(pid > 0);
  assert.equal(socketPath, path.join(runtime, "velmar/mcp-release/bridge.sock"));
  const mode = (p) => lstatSync(p).mode & 0o777;
  assert.equal(mode(path.join(runtime, "velmar")), 0o700);
  assert.equal(mode(path.dirname(socketPath)), 0o700);
  assert.equal(mode(socketPath), 0o600);
  assert.ok(lstatSync(socketPath).isSocket());
  assert.equal(mode(descriptor), 0o600);
});

test("a call before the interface declares itself ready is a tool error saying so", async () => {
  const { socketPath } = JSON.parse(readFileSync(descriptor, "utf8"));
  const client = new Client({ name: "velmar-tests", version: "1.0.0" });
  await client.connect(new StdioClientTransport({ command: velmar, args: ["--mcp-stdio", "--socket", socketPath], stderr: "ignore" }));
  try {
    assert.equal((await client.listTools()).tools.length, 39);
    const result = await client.callTool({ name: "velmar_get_workspace", arguments: {} });
    assert.equal(result.isError, true);
    assert.deepEqual(result.content, [{ type: "text", text: "The Velmar workspace is still loading" }]);
  } finally {
    await client.close();
  }
});
