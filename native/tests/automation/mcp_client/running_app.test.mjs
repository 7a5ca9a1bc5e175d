// The real application with automation switched on from the environment:
// its endpoint lives in the runtime folder, owner-only, published by its
// descriptor.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { lstatSync, readFileSync } from "node:fs";
import path from "node:path";

import { startApp } from "./harness.mjs";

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

