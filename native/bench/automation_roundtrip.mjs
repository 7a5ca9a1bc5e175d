// One small tools/call round trip through the official MCP client, four ways
// in alternating rounds of one run:
// - the real application: `velmar --mcp-stdio` → its socket → the page, which
//   reads a small document and answers;
// - the same application answering a tool that needs no file (the workspace
//   overview): the hand-off to the page alone, without the document's own
//   lookups;
// - the same relay to a bridge whose scripted page answers at once (what the
//   relay alone costs);
// - the peer: the MCP SDK's own example stdio server answering its example
//   tool in-process.
// Prints each side's median and p95 and the ratios against the peer.
//   node native/bench/automation_roundtrip.mjs [rounds] [calls per round]
import { writeFileSync } from "node:fs";
import path from "node:path";

import { requireWeb, root, startApp, startBridge, velmar, whenServing } from "../tests/automation/mcp_client/harness.mjs";

const { Client } = requireWeb("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = requireWeb("@modelcontextprotocol/sdk/client/stdio.js");

const rounds = Number(process.argv[2] ?? 20);
const perRound = Number(process.argv[3] ?? 25);
const exampleServer = path.join(root, "web/node_modules/@modelcontextprotocol/sdk/dist/esm/examples/server/mcpServerOutputSchema.js");

async function side(label, transport, call) {
  const client = new Client({ name: "velmar-bench", version: "1.0.0" });
  await client.connect(transport);
  return { label, client, call, times: [] };
}

async function runBatch(s, count, record) {
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    const result = await s.client.callTool(s.call);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (result.isError) throw new Error(`${s.label}: ${JSON.stringify(result.content)}`);
    if (record) s.times.push(ms);
  }
}

function summary(s) {
  const times = [...s.times].sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const p95 = times[Math.floor(times.length * 0.95)];
  console.log(`${s.label.padEnd(40)} median ${median.toFixed(3)} ms  p95 ${p95.toFixed(3)} ms  (${times.length} calls)`);
  return median;
}

const app = await startApp();
const bridge = await startBridge({ quiet: true });
const sides = [];
try {
  const doc = path.join(app.library, "Bench.md");
  writeFileSync(doc, "# Bench\n\nA small document.\n");
  const stdio = (socket) => new StdioClientTransport({ command: velmar, args: ["--mcp-stdio", "--socket", socket], stderr: "ignore" });
  const real = await side("velmar --mcp-stdio via the app's page", stdio(app.socket), { name: "velmar_read_document", arguments: { path: doc } });
  await whenServing(real.client);
  const overview = await side("velmar --mcp-stdio, overview via the page", stdio(app.socket), { name: "velmar_get_workspace", arguments: {} });
  sides.push(
    real,
    overview,
    await side("velmar --mcp-stdio via a scripted page", stdio(bridge.socket), { name: "velmar_read_document", arguments: { path: "/docs/a.md" } }),
    await side("MCP SDK example stdio server", new StdioClientTransport({ command: process.execPath, args: [exampleServer], stderr: "ignore" }),
      { name: "get_weather", arguments: { city: "Oslo", country: "NO" } }),
  );
  for (const s of sides) await runBatch(s, 50, false);
  // Each round starts with the next side, so drift over the run falls on all of them alike.
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < sides.length; k++) await runBatch(sides[(round + k) % sides.length], perRound, true);
  }
  const [ours, handoff, relay, peer] = sides.map(summary);
  console.log(`tools/call round trip: velmar (app page) / SDK example = ${(ours / peer).toFixed(2)}`);
  console.log(`tools/call round trip: velmar (app page, no file) / SDK example = ${(handoff / peer).toFixed(2)}`);
  console.log(`tools/call round trip: velmar (scripted page) / SDK example = ${(relay / peer).toFixed(2)}`);
} finally {
  for (const s of sides) await s.client.close();
  await bridge.stop();
  app.stop();
}
