// One small tools/call round trip through the official MCP client: Velmar's
// stdio mode relaying over its socket to a bridge whose scripted page
// answers at once, beside the MCP SDK's own example stdio server answering
// its example tool in-process. Prints both medians and their ratio.
//   node native/bench/automation_roundtrip.mjs [calls]
import path from "node:path";

import { requireWeb, root, startBridge, velmar } from "../tests/automation/mcp_client/harness.mjs";

const { Client } = requireWeb("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = requireWeb("@modelcontextprotocol/sdk/client/stdio.js");

const calls = Number(process.argv[2] ?? 500);
const sdkRoot = path.join(root, "web/node_modules/@modelcontextprotocol/sdk");
const exampleServer = path.join(sdkRoot, "dist/esm/examples/server/mcpServerOutputSchema.js");

async function measure(label, transport, call) {
  const client = new Client({ name: "velmar-bench", version: "1.0.0" });
  await client.connect(transport);
  for (let i = 0; i < 50; i++) await client.callTool(call);
  const times = [];
  for (let i = 0; i < calls; i++) {
    const start = process.hrtime.bigint();
    const result = await client.callTool(call);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (result.isError) throw new Error(`${label}: ${JSON.stringify(result.content)}`);
  }
  await client.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const p95 = times[Math.floor(times.length * 0.95)];
  console.log(`${label.padEnd(34)} median ${median.toFixed(3)} ms  p95 ${p95.toFixed(3)} ms  (${calls} calls)`);
  return median;
}

const bridge = await startBridge();
try {
  const ours = await measure("velmar --mcp-stdio via the bridge",
    new StdioClientTransport({ command: velmar, args: ["--mcp-stdio", "--socket", bridge.socket], stderr: "ignore" }),
    { name: "velmar_read_document", arguments: { path: "/docs/a.md" } });
  const peer = await measure("MCP SDK example stdio server",
    new StdioClientTransport({ command: process.execPath, args: [exampleServer], stderr: "ignore" }),
    { name: "get_weather", arguments: { city: "Oslo", country: "NO" } });
  console.log(`tools/call round trip: velmar / SDK example = ${(ours / peer).toFixed(2)}`);
} finally {
  await bridge.stop();
}
