// The official MCP client library against `velmar --mcp-stdio`, relaying to
// a running bridge whose page approves, refuses or holds each call.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { requireWeb, startBridge, toolsJson, velmar } from "./harness.mjs";

const { Client } = requireWeb("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = requireWeb("@modelcontextprotocol/sdk/client/stdio.js");
const { McpError } = requireWeb("@modelcontextprotocol/sdk/types.js");
const Ajv = requireWeb("ajv");

let bridge;
let client;

before(async () => {
  bridge = await startBridge();
  client = new Client({ name: "velmar-tests", version: "1.0.0" });
  await client.connect(
    new StdioClientTransport({ command: velmar, args: ["--mcp-stdio", "--socket", bridge.socket], stderr: "ignore" }),
  );
});

after(async () => {
  await client.close();
  await bridge.stop();
});

describe("handshake and listing", () => {
  test("initialize names the server and offers tools", () => {
    assert.deepEqual(client.getServerVersion(), { name: "velmar-desktop", version: "0.3.1" });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  });

  test("tools/list gives the 39 tools in catalogue order with compilable schemas", async () => {
    const { tools, nextCursor } = await client.listTools();
    assert.equal(nextCursor, undefined);
    const expected = JSON.parse(readFileSync(toolsJson, "utf8"));
    assert.equal(tools.length, 39);
    assert.deepEqual(tools.map((t) => t.name), expected.map((t) => t.name));
    const ajv = new Ajv({ strict: true, allErrors: true });
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, "object", tool.name);
      assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
      assert.deepEqual(Object.keys(tool.annotations).sort(),
        ["destructiveHint", "idempotentHint", "openWorldHint", "readOnlyHint"], tool.name);
      assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
    }
  });

  test("the schemas accept and refuse arguments as the tools describe", async () => {
    const { tools } = await client.listTools();
    const ajv = new Ajv({ strict: true });
    const schema = (name) => ajv.compile(tools.find((t) => t.name === name).inputSchema);
    const uuid = "0b6f3c1e-2f4a-4c5d-8e9f-0a1b2c3d4e5f";
    const minimalCanvas = {
      version: 1, id: "demo", title: "Demo",
      scenes: [{ id: "s1", title: "Scene", initialState: { open: false }, nodes: [{ id: "n1", kind: "button", label: "Go" }], actions: [] }],
      steps: [{ id: "t1", sceneId: "s1", narration: "Press go", highlight: ["n1"], cues: [{ type: "activate", targetId: "n1", atMs: 10 }], mode: "try" }],
    };
    const cases = [
      ["velmar_read_document", { path: "/docs/a.md" }, true],
      ["velmar_read_document", {}, false],
      ["velmar_read_document", { path: "/docs/a.md", extra: 1 }, false],
      ["velmar_read_document", { path: "x".repeat(4097) }, false],
      ["velmar_set_view", { view: "board" }, true],
      ["velmar_set_view", { view: "grid" }, false],
      ["velmar_list_documents", { limit: 100, offset: 0 }, true],
      ["velmar_list_documents", { limit: 101 }, false],
      ["velmar_get_image_job", { ownerPath: "/a.md", jobId: uuid }, true],
      ["velmar_get_image_job", { ownerPath: "/a.md", jobId: uuid.toUpperCase() }, false],
      ["velmar_schedule_document", { path: "/a.md", date: "2026-12-16" }, true],
      ["velmar_schedule_document", { path: "/a.md", date: "16.12.2026" }, false],
      ["velmar_generate_narration", { ownerPath: "/a.md", title: "t", sections: [{ title: "", text: "hi" }], voice: "Kore" }, true],
      ["velmar_generate_narration", { ownerPath: "/a.md", title: "t", sections: [{ title: "", text: "hi" }], voice: "kore" }, false],
      ["velmar_save_structured_canvas", { ownerPath: "/a.md", definition: minimalCanvas }, true],
      ["velmar_save_structured_canvas", { ownerPath: "/a.md", definition: { ...minimalCanvas, version: 2 } }, false],
      ["velmar_save_structured_canvas", { ownerPath: "/a.md", definition: { ...minimalCanvas, script: "x" } }, false],
      ["velmar_update_task", { path: "/a.md", expectedVersion: "v", taskId: "t", patch: { completed: true } }, true],
      ["velmar_update_task", { path: "/a.md", expectedVersion: "v", taskId: "t", patch: { title: "x" } }, false],
    ];
    for (const [name, args, valid] of cases) {
      assert.equal(schema(name)(args), valid, `${name} ${JSON.stringify(args).slice(0, 80)}`);
    }
  });
});

// The page's requests for `tool`, once at least `count` of them have come:
// a call's answer can reach the client before the bridge reports its request.
async function requestsFor(tool, count) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`fewer than ${count} ${tool} requests came in 30 s`)), 30_000);
  });
  const come = (async () => {
    for (let seen = 1; ; seen++) {
      const found = (await bridge.waitFor("mcp-request", seen)).filter((r) => r.tool === tool);
      if (found.length >= count) return found;
    }
  })();
  try {
    return await Promise.race([come, late]);
  } finally {
    clearTimeout(timer);
  }
}

describe("tool calls", () => {
  test("an approved call returns the interface's object as text and structured content", async () => {
    const result = await client.callTool({ name: "velmar_read_document", arguments: { path: "/docs/a.md" } });
    assert.equal(result.isError, false);
    const expected = { tool: "velmar_read_document", arguments: { path: "/docs/a.md" } };
    assert.deepEqual(result.structuredContent, expected);
    assert.deepEqual(JSON.parse(result.content[0].text), expected);
    const [request] = await requestsFor("velmar_read_document", 1);
    // The page learns who called from the kernel, not from the caller.
    assert.equal(request.peer.executable, velmar);
    // Every call of this stdio session carries the same connection identity
    // (the stdio process), so "Allow for this session" can cover the next one.
    assert.notEqual(request.peer.connection, request.id);
    await client.callTool({ name: "velmar_read_document", arguments: { path: "/docs/b.md" } });
    const again = await requestsFor("velmar_read_document", 2);
    assert.ok(again.every((r) => r.peer.connection === request.peer.connection));
  });

  test("a refused approval is a tool error carrying the interface's message", async () => {
    const result = await client.callTool({ name: "velmar_get_workspace", arguments: { mode: "refuse" } });
    assert.equal(result.isError, true);
    assert.deepEqual(result.content, [{ type: "text", text: "The user declined this request" }]);
  });

  test("a non-object answer has no structured content; an image answer has two items", async () => {
    const scalar = await client.callTool({ name: "velmar_get_workspace", arguments: { mode: "scalar" } });
    assert.deepEqual(scalar.content, [{ type: "text", text: "42" }]);
    assert.equal(scalar.structuredContent, undefined);
    const image = await client.callTool({ name: "velmar_read_image", arguments: { mode: "image" } });
    assert.deepEqual(image.content[1], { type: "image", mimeType: "image/png", data: "iVBORw0KGgo=" });
    assert.deepEqual(image.structuredContent, { caption: "a picture" });
  });

  test("an unknown tool is a protocol error", async () => {
    await assert.rejects(client.callTool({ name: "velmar_nope", arguments: {} }),
      (e) => e instanceof McpError && e.code === -32602 && /Unknown Velmar tool/.test(e.message));
  });

  test("cancelling a call withdraws the request from the page and gets no answer", async () => {
    const before = bridge.events.filter((e) => e.event === "mcp-request").length;
    const abort = new AbortController();
    const call = client.callTool({ name: "velmar_get_workspace", arguments: { mode: "hold" } }, undefined,
      { signal: abort.signal });
    const [request] = (await bridge.waitFor("mcp-request", before + 1)).slice(-1);
    abort.abort("changed my mind");
    await assert.rejects(call);
    for (;;) {
      const cancels = await bridge.waitFor("mcp-cancel");
      if (cancels.some((c) => c.id === request.id)) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    // The connection still serves calls after the cancel.
    assert.equal((await client.callTool({ name: "velmar_get_workspace", arguments: { mode: "scalar" } })).isError, false);
  });

  test("the ninth concurrent call is refused at once", async () => {
    const aborts = [];
    const held = [];
    for (let i = 0; i < 8; i++) {
      const abort = new AbortController();
      aborts.push(abort);
      held.push(client.callTool({ name: "velmar_get_workspace", arguments: { mode: "hold" } }, undefined,
        { signal: abort.signal }).catch(() => "cancelled"));
    }
    await assert.rejects(client.callTool({ name: "velmar_get_workspace", arguments: { mode: "hold" } }),
      (e) => e instanceof McpError && e.code === -32000 && /Too many pending MCP requests/.test(e.message));
    for (const abort of aborts) abort.abort();
    assert.deepEqual(await Promise.all(held), Array(8).fill("cancelled"));
  });
});

// A page that is still loading can never be beaten to readiness here, as the
// real app's page could be on a fast start.
test("a call before the interface declares itself ready is a tool error saying so", async () => {
  const loading = await startBridge({ notReady: true });
  const early = new Client({ name: "velmar-tests", version: "1.0.0" });
  await early.connect(new StdioClientTransport({ command: velmar, args: ["--mcp-stdio", "--socket", loading.socket], stderr: "ignore" }));
  try {
    assert.equal((await early.listTools()).tools.length, 39);
    const result = await early.callTool({ name: "velmar_get_workspace", arguments: {} });
    assert.equal(result.isError, true);
    assert.deepEqual(result.content, [{ type: "text", text: "The Velmar workspace is still loading" }]);
  } finally {
    await early.close();
    await loading.stop();
  }
});
