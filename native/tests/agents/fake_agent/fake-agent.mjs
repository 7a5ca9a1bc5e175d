// One stand-in for the four agent programs, answering as the tool its
// first argument names (codex, claude, gemini, grok) in the protocol that
// tool speaks to us. What it does comes from the scenario file named by
// VELMAR_FAKE_SCENARIO (a Codex turn also writes the scenario's
// `writeFiles` into its working folder); every start appends one record (arguments, working
// folder, environment, standard input, files of the working folder) to the
// log file named by VELMAR_FAKE_LOG.
import { spawn } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const [program, ...args] = process.argv.slice(2);
const scenario = JSON.parse(readFileSync(process.env.VELMAR_FAKE_SCENARIO, "utf8"));
const reply = scenario.reply ?? "Hello from the fake agent";
const out = (value) => process.stdout.write(JSON.stringify(value) + "\n");

function filesOf(dir, prefix = "") {
  const found = {};
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    const info = statSync(full);
    if (info.isDirectory()) Object.assign(found, filesOf(full, prefix + name + "/"));
    else found[prefix + name] = { mode: (info.mode & 0o777).toString(8), text: readFileSync(full, "utf8") };
  }
  return found;
}

function log(stdin) {
  if (!process.env.VELMAR_FAKE_LOG) return;
  const env = {};
  for (const key of Object.keys(process.env))
    if (/^(PATH|GROK_|CODEX_|VELMAR_FAKE_MARK)/.test(key)) env[key] = process.env[key];
  const record = { program, pid: process.pid, args, cwd: process.cwd(), env, stdin, files: filesOf(process.cwd()) };
  appendFileSync(process.env.VELMAR_FAKE_LOG, JSON.stringify(record) + "\n");
}

async function readAll() {
  let text = "";
  for await (const chunk of process.stdin) text += chunk;
  return text;
}

// Never returns. A timer keeps the process alive: with nothing pending, Node
// ends a never-settled await at once with status 13, which looked like the
// agent failing to a cancel or a time limit that came a moment later.
const hang = () => new Promise(() => setInterval(() => {}, 1 << 30));

// Misbehaviour that does not depend on the protocol.
async function misbehave() {
  if (scenario.grandchild) {
    // A child of ours in our process group that keeps stderr open.
    spawn("/bin/sh", ["-c", `echo $$ > ${scenario.grandchild}; exec sleep 1000`], { stdio: ["ignore", "ignore", "inherit"] });
  }
  if (scenario.stderr) process.stderr.write(scenario.stderr);
  if (scenario.stall) await hang();
  if (scenario.flood) {
    const block = "x".repeat(65536);
    for (let i = 0; i < scenario.flood / 65536; i++)
      if (!process.stdout.write(block)) await new Promise((r) => process.stdout.once("drain", r));
    process.exit(scenario.exitCode ?? 0);
  }
  if (scenario.badJson) {
    process.stdout.write("{not json\n");
    await hang();
  }
  if (scenario.exitCode) {
    process.stdout.end(() => process.exit(scenario.exitCode));
    await new Promise(() => {});
  }
}

// The tool server the launch gave us, started and asked through the
// official MCP client; its answer goes into the reply.
async function toolServer() {
  if (!scenario.callTool) return null;
  let command, serverArgs;
  const joined = args.join("\n");
  const inline = /mcp_servers=\{velmar=\{command=("(?:[^"\\]|\\.)*"),args=(\[[^\]]*\])/.exec(joined);
  // Each value below is JSON text, which a TOML reader reads the same way.
  const setting = (prefix) => args.find((a) => a.startsWith(prefix))?.slice(prefix.length);
  const tomlLine = (text, key) => text.split("\n").find((l) => l.startsWith(`${key} = `))?.slice(key.length + 3);
  if (inline) {
    command = JSON.parse(inline[1]);
    serverArgs = JSON.parse(inline[2]);
  } else if (setting("mcp_servers.velmar.command=")) {
    command = JSON.parse(setting("mcp_servers.velmar.command="));
    serverArgs = JSON.parse(setting("mcp_servers.velmar.args="));
  } else if (args.includes("--mcp-config")) {
    const config = JSON.parse(readFileSync(args[args.indexOf("--mcp-config") + 1], "utf8"));
    ({ command, args: serverArgs } = config.mcpServers.velmar);
  } else if (existsSync(".gemini/settings.json")) {
    ({ command, args: serverArgs } = JSON.parse(readFileSync(".gemini/settings.json", "utf8")).mcpServers.velmar);
  } else if (existsSync(".grok/config.toml")) {
    const toml = readFileSync(".grok/config.toml", "utf8");
    command = JSON.parse(tomlLine(toml, "command"));
    serverArgs = JSON.parse(tomlLine(toml, "args"));
  } else {
    return "no tool server";
  }
  const here = path.dirname(fileURLToPath(import.meta.url));
  const web = createRequire(path.resolve(here, "../../../../web/package.json"));
  const { Client } = await import(web.resolve("@modelcontextprotocol/sdk/client/index.js"));
  const { StdioClientTransport } = await import(web.resolve("@modelcontextprotocol/sdk/client/stdio.js"));
  const client = new Client({ name: "fake-agent", version: "1.0.0" });
  await client.connect(new StdioClientTransport({ command, args: serverArgs, stderr: "ignore" }));
  const tools = await client.listTools();
  const result = await client.callTool({ name: scenario.callTool, arguments: scenario.toolArguments ?? {} });
  await client.close();
  return `${tools.tools.length} tools; ${result.content.map((c) => c.text).join("")}`;
}

// Holds the reply after its deltas while the prompt names "hold-NAME" and
// the file NAME is absent from the scenario's holdDir: tests decide when a
// run may finish instead of racing it.
async function hold(stdin) {
  const name = scenario.holdDir && /hold-(\w+)/.exec(stdin + args.join(" "))?.[1];
  if (!name) return;
  while (!existsSync(path.join(scenario.holdDir, name))) await new Promise((r) => setTimeout(r, 50));
}

async function replyText() {
  const tool = await toolServer();
  return tool ? `${reply} [${tool}]` : reply;
}

async function codexExec() {
  const stdin = await readAll();
  log(stdin);
  await misbehave();
  const text = await replyText();
  out({ type: "thread.started", thread_id: "t1" });
  out({ type: "turn.started" });
  out({ type: "item.completed", item: { id: "i1", type: "agent_message", text } });
  out({ type: "turn.completed", usage: {} });
}

async function claude() {
  const stdin = await readAll();
  log(stdin);
  await misbehave();
  const text = await replyText();
  if (args[args.indexOf("--output-format") + 1] !== "stream-json") {
    out({ type: "result", subtype: "success", is_error: false, result: text, session_id: "s1" });
    return;
  }
  const resume = args.includes("--resume") ? args[args.indexOf("--resume") + 1] : null;
  out({ type: "system", subtype: "init", session_id: resume ?? scenario.sessionId ?? "sess_1" });
  out({ type: "stream_event", event: { type: "message_start", message: { id: "msg_1" } } });
  for (const delta of scenario.deltas ?? [text])
    out({ type: "stream_event", event: { type: "content_block_delta", delta: { type: "text_delta", text: delta } } });
  await hold(stdin);
  out({ type: "stream_event", event: { type: "message_stop" } });
  out({ type: "assistant", message: { id: "msg_1", content: [{ type: "text", text }] } });
  out({ type: "result", subtype: "success", is_error: false, result: text, session_id: "sess_1" });
}

// The app-server: a JSON-RPC state machine over stdin and stdout.
async function appServer() {
  log("");
  await misbehave();
  const lines = readline.createInterface({ input: process.stdin });
  const sent = [];
  for await (const line of lines) {
    const m = JSON.parse(line);
    sent.push(m);
    if (process.env.VELMAR_FAKE_LOG) appendFileSync(process.env.VELMAR_FAKE_LOG + ".rpc", line + "\n");
    if (m.method === "initialize") out({ id: m.id, result: { userAgent: "fake" } });
    else if (m.method === "config/read") out({ id: m.id, result: { config: { mcp_servers: scenario.mcpServers ?? {} } } });
    else if (m.method === "thread/start" || m.method === "thread/resume") {
      if (m.method === "thread/resume" && m.params.threadId !== scenario.knownThread)
        out({ id: m.id, error: { code: -32600, message: "no such thread" } });
      else out({ id: m.id, result: { thread: { id: m.params.threadId ?? "thr_1" }, model: "gpt-test" } });
    } else if (m.method === "model/list")
      out({ id: m.id, result: { data: scenario.models ?? [{ model: "gpt-test", supportedReasoningEfforts: [{ reasoningEffort: "low" }, { reasoningEffort: "medium" }, { reasoningEffort: "high" }] }], nextCursor: null } });
    else if (m.method === "mcpServerStatus/list") {
      const tools = {};
      for (const name of ["velmar_read_document", "velmar_read_design", "velmar_read_design_sources", "velmar_save_design"])
        tools[name] = { name };
      const others = Object.keys(scenario.mcpServers ?? {}).map((name) => ({ name, runtimeStatus: "disabled", tools: {} }));
      out({ id: m.id, result: { data: [{ name: "velmar", runtimeStatus: "connected", tools, toolsError: null }, ...others], nextCursor: null } });
    } else if (m.method === "turn/start") {
      const thread = m.params.threadId;
      out({ id: m.id, result: { turn: { id: "turn_1" } } });
      // Edits in the working folder, as a coding agent makes them.
      for (const [name, text] of Object.entries(scenario.writeFiles ?? {})) {
        mkdirSync(path.dirname(name), { recursive: true });
        writeFileSync(name, text);
      }
      if (scenario.askApproval) out({ id: 99, method: "item/commandExecution/requestApproval", params: {} });
      const text = scenario.image ? "" : await replyText();
      const p = { threadId: thread, turnId: "turn_1" };
      out({ method: "turn/started", params: { threadId: thread, turn: { id: "turn_1" } } });
      const items = [];
      if (scenario.image) {
        const item = { id: "img_1", type: "imageGeneration", status: "completed", result: scenario.image, failure: null };
        out({ method: "item/completed", params: { ...p, item } });
        items.push(item);
      } else {
        out({ method: "item/started", params: { ...p, item: { id: "a1", type: "agentMessage" } } });
        for (const delta of scenario.deltas ?? [text]) out({ method: "item/agentMessage/delta", params: { ...p, itemId: "a1", delta } });
        const item = { id: "a1", type: "agentMessage", text };
        out({ method: "item/completed", params: { ...p, item } });
        items.push(item);
      }
      out({ method: "thread/tokenUsage/updated", params: { ...p, tokenUsage: { last: { inputTokens: 1234 } } } });
      out({ method: "turn/completed", params: { threadId: thread, turn: { id: "turn_1", status: "completed", items } } });
      if (scenario.exitAfterTurn !== false) process.exit(0);
    }
  }
}

async function main() {
  if (args[0] === "--version") {
    if (scenario.versionHang) await hang();
    process.stdout.write((scenario.versions?.[program] ?? "0.0.0") + "\n");
    return;
  }
  if (program === "codex" && args[0] === "app-server") return appServer();
  if (program === "codex") return codexExec();
  if (program === "claude") return claude();
  const stdin = await readAll();
  log(stdin);
  await misbehave();
  const text = await replyText();
  if (program === "gemini") out({ response: text, stats: {} });
  else out({ stopReason: "EndTurn", text });
}

main().catch((error) => {
  process.stderr.write(`error: ${error.message}\n`);
  process.exit(3);
});
