// `velmar --mcp-stdio` fed raw lines that no well-behaved client sends:
// broken frames, odd ids, calls before the handshake, wrong command lines.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

import { initializeParams, startBridge, startStdio, velmar } from "./harness.mjs";

const error = (id, code, message) => ({ error: { code, message }, id, jsonrpc: "2.0" });
const missingSocket = "/tmp/velmar-no-such-folder/bridge.sock";

describe("command line", () => {
  test("a wrong command line prints the usage and exits with 2", () => {
    for (const args of [["--mcp-stdio"], ["--mcp-stdio", "--socket", "relative.sock"],
      ["--mcp-stdio", "--socket", "/a.sock", "extra"], ["--mcp-stdio", "--sock", "/a.sock"]]) {
      const run = spawnSync(velmar, args, { input: "", encoding: "utf8" });
      assert.equal(run.status, 2, args.join(" "));
      assert.equal(run.stderr, "Usage: Velmar --mcp-stdio --socket ABSOLUTE_PATH\n");
      assert.equal(run.stdout, "");
    }
  });

  test("input that ends after a whole line exits with 0; mid-line with 1 and a frame error", () => {
    const clean = spawnSync(velmar, ["--mcp-stdio", "--socket", missingSocket],
      { input: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping" }) + "\n", encoding: "utf8" });
    assert.equal(clean.status, 0);
    assert.deepEqual(JSON.parse(clean.stdout), { id: 1, jsonrpc: "2.0", result: {} });
    const cut = spawnSync(velmar, ["--mcp-stdio", "--socket", missingSocket], { input: '{"jsonrpc":"2.0"', encoding: "utf8" });
    assert.equal(cut.status, 1);
    assert.deepEqual(JSON.parse(cut.stdout), error(null, -32700, "Invalid or oversized MCP frame"));
  });

  test("output that can no longer be written ends the process with 1", async () => {
    const io = startStdio(["--mcp-stdio", "--socket", missingSocket]);
    io.child.stdout.destroy();
    io.child.stdin.on("error", () => {});
    const ended = new Promise((resolve) => io.child.once("exit", (code, signal) => resolve({ code, signal })));
    io.send({ jsonrpc: "2.0", id: 1, method: "ping" });
    assert.deepEqual(await ended, { code: 1, signal: null });
  });

  test("a line over 1 MiB is refused before it ends", () => {
    const run = spawnSync(velmar, ["--mcp-stdio", "--socket", missingSocket],
      { input: "x".repeat(1024 * 1024) + "\n", encoding: "utf8" });
    assert.equal(run.status, 1);
    assert.deepEqual(JSON.parse(run.stdout), error(null, -32700, "Invalid or oversized MCP frame"));
    // 1 MiB with its line feed is still a frame (answered as bad JSON).
    const edge = spawnSync(velmar, ["--mcp-stdio", "--socket", missingSocket],
      { input: " ".repeat(1024 * 1024 - 1) + "\n", encoding: "utf8" });
    assert.equal(edge.status, 0);
    assert.deepEqual(JSON.parse(edge.stdout), error(null, -32700, "Invalid JSON"));
  });
});

describe("one line at a time", () => {
  let io;
  before(() => {
    io = startStdio(["--mcp-stdio", "--socket", missingSocket]);
  });
  after(async () => {
    io.child.stdin.end();
    assert.equal(await io.exited, 0);
  });

  const exchange = async (message) => {
    io.send(message);
    return io.next();
  };

  test("malformed frames and odd ids are answered with id null", async () => {
    const cases = [
      ["", error(null, -32700, "Invalid JSON")],
      ["{nope", error(null, -32700, "Invalid JSON")],
      [[{ jsonrpc: "2.0", id: 1, method: "ping" }], error(null, -32600, "Expected a JSON-RPC 2.0 request")],
      [{ jsonrpc: "1.0", id: 1, method: "ping" }, error(null, -32600, "Expected a JSON-RPC 2.0 request")],
      [{ jsonrpc: "2.0", id: 1, method: "" }, error(null, -32600, "Expected a JSON-RPC 2.0 request")],
      [{ jsonrpc: "2.0", id: 1, method: "ping", extra: 1 }, error(null, -32600, "Expected a JSON-RPC 2.0 request")],
      [{ jsonrpc: "2.0", id: 1.5, method: "ping" }, error(null, -32600, "Invalid request id")],
      [{ jsonrpc: "2.0", id: true, method: "ping" }, error(null, -32600, "Invalid request id")],
      [{ jsonrpc: "2.0", id: null, method: "ping" }, error(null, -32600, "Invalid request id")],
      [{ jsonrpc: "2.0", id: {}, method: "ping" }, error(null, -32600, "Invalid request id")],
      [{ jsonrpc: "2.0", id: "a\tb", method: "ping" }, error(null, -32600, "Invalid request id")],
      [{ jsonrpc: "2.0", id: 7, method: "ping", params: [] }, error(7, -32602, "MCP parameters must be an object")],
    ];
    for (const [message, expected] of cases) assert.deepEqual(await exchange(message), expected, JSON.stringify(message));
  });

  test("before the handshake only ping and initialize are served", async () => {
    assert.deepEqual(await exchange({ jsonrpc: "2.0", id: -3, method: "ping" }), { id: -3, jsonrpc: "2.0", result: {} });
    assert.deepEqual(await exchange({ jsonrpc: "2.0", id: "", method: "tools/list" }),
      error("", -32000, "Initialize MCP first"));
    assert.deepEqual(await exchange({ jsonrpc: "2.0", id: 1, method: "initialize",
      params: initializeParams("x".repeat(65)) }), error(1, -32602, "Invalid initialize parameters"));
    const init = await exchange({ jsonrpc: "2.0", id: 2, method: "initialize", params: initializeParams("2025-06-18") });
    assert.equal(init.result.protocolVersion, "2025-06-18");
    // Initialized, but the client has not said it is ready.
    assert.deepEqual(await exchange({ jsonrpc: "2.0", id: 3, method: "tools/list" }),
      error(3, -32000, "Initialize MCP first"));
    assert.deepEqual(await exchange({ jsonrpc: "2.0", id: 4, method: "initialize", params: initializeParams() }),
      error(4, -32600, "MCP is already initialized"));
    io.send({ jsonrpc: "2.0", method: "notifications/initialized" });
    const listed = await exchange({ jsonrpc: "2.0", id: 5, method: "tools/list" });
    assert.equal(listed.result.tools.length, 39);
  });

  test("listing and calling refuse what they do not support", async () => {
    const cases = [
      [{ method: "tools/list", params: { cursor: null } }, -32602, "Tool listing has no additional pages"],
      [{ method: "tools/call", params: {} }, -32602, "Tool name is required"],
      [{ method: "tools/call", params: { name: "VELMAR_GET_WORKSPACE" } }, -32602, "Unknown Velmar tool"],
      [{ method: "tools/call", params: { name: "velmar_get_workspace", arguments: [] } }, -32602,
        "Tool arguments must be an object; task execution is not supported"],
      [{ method: "tools/call", params: { name: "velmar_get_workspace", task: {} } }, -32602,
        "Tool arguments must be an object; task execution is not supported"],
      [{ method: "resources/list" }, -32601, "Method not found"],
    ];
    let id = 100;
    for (const [message, code, text] of cases) {
      id += 1;
      assert.deepEqual(await exchange({ jsonrpc: "2.0", id, ...message }), error(id, code, text), JSON.stringify(message));
    }
  });

  test("a call that cannot reach the application is a tool error, not a protocol error, saying to switch automation on", async () => {
    const answer = await exchange({ jsonrpc: "2.0", id: "c", method: "tools/call", params: { name: "velmar_get_workspace" } });
    assert.equal(answer.result.isError, true);
    assert.equal(answer.result.content[0].text, "Enable local MCP automation in Velmar");
  });
});

describe("ids of pending calls", () => {
  let bridge;
  before(async () => {
    bridge = await startBridge();
  });
  after(() => bridge.stop());

  test("1 and \"1\" may wait together; a second 1 is a duplicate; a cancelled call is never answered", async () => {
    const io = startStdio(["--mcp-stdio", "--socket", bridge.socket]);
    io.send({ jsonrpc: "2.0", id: 0, method: "initialize", params: initializeParams() });
    await io.next();
    io.send({ jsonrpc: "2.0", method: "notifications/initialized" });
    const hold = (id) => ({ jsonrpc: "2.0", id, method: "tools/call",
      params: { name: "velmar_get_workspace", arguments: { mode: "hold" } } });
    io.send(hold(1));
    io.send(hold("1"));
    await bridge.waitFor("mcp-request", 2);
    io.send(hold(1));
    assert.deepEqual(await io.next(), error(1, -32600, "Duplicate request id"));
    io.send({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 1 } });
    io.send({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 99 } });
    await bridge.waitFor("mcp-cancel", 1);
    // The next line out answers this ping, not the cancelled call.
    io.send({ jsonrpc: "2.0", id: "after", method: "ping" });
    assert.deepEqual(await io.next(), { id: "after", jsonrpc: "2.0", result: {} });
    io.child.stdin.end();
    assert.equal(await io.exited, 0);
  });
});
