// The real application with automation switched on from the environment:
// its endpoint lives in the runtime folder, owner-only, and the official
// client reaches it through --mcp-stdio by the published descriptor.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { lstatSync, readFileSync } from "node:fs";
import path from "node:path";

import { requireWeb, startApp, velmar } from "./harness.mjs";

const { Client } = requireWeb("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = requireWeb("@modelcontextprotocol/sdk/client/stdio.js");

let app;

before(async () => {
  app = await startApp();
});

after(() => app.stop());

test("the descriptor names an owner-only socket in the runtime folder", () => {
  const { pid, protocolVersion, socketPath } = JSON.parse(readFileSync(app.descriptor, "utf8"));
  assert.equal(protocolVersion, 1);
  assert.ok(pid > 0);
  assert.equal(socketPath, path.join(app.runtime, "velmar/mcp-release/bridge.sock"));
  const mode = (p) => lstatSync(p).mode & 0o777;
  assert.equal(mode(path.join(app.runtime, "velmar")), 0o700);
  assert.equal(mode(path.dirname(socketPath)), 0o700);
  assert.equal(mode(socketPath), 0o600);
  assert.ok(lstatSync(socketPath).isSocket());
  assert.equal(mode(app.descriptor), 0o600);
});

test("a call before the interface declares itself ready is a tool error saying so", async () => {
  const client = new Client({ name: "velmar-tests", version: "1.0.0" });
  await client.connect(new StdioClientTransport({ command: velmar, args: ["--mcp-stdio", "--socket", app.socket], stderr: "ignore" }));
  try {
    assert.equal((await client.listTools()).tools.length, 39);
    const result = await client.callTool({ name: "velmar_get_workspace", arguments: {} });
    assert.equal(result.isError, true);
    assert.deepEqual(result.content, [{ type: "text", text: "The Velmar workspace is still loading" }]);
  } finally {
    await client.close();
  }
});
