// Settings tells a new user the command line and socket an MCP client needs;
// that very command line is told to switch AI control on while it is off, and
// connects once it is switched on there.
// An outside MCP client drives the running app through `velmar --mcp-stdio`:
// reads go through without asking, a change waits for the user's approval in
// the window, "Allow for this session" lets that client process's later
// changes through (and no other process's), a restart forgets the trust, and
// a declined change reaches the client as a tool error with nothing written.
// A document the client creates shows in the sidebar at once.
// A local PNG among a document's resources, once the user allows it, becomes
// one of its Canvas images, listed among its resources, and reads back whole.
// The creative tools report what they can do here without asking, and
// narration jobs, like image jobs, belong to a saved chat; a stored narration
// reads back as its scripts, timing and delivery, without its audio.
// A structured canvas the client saves, once the user allows it, is written
// beside its document, listed among its resources, reads back as saved and is
// rendered by the core for inspection.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until, velmarBinary, type AppHome } from "./app_session";

const PROMPT = ".mcp-approval-prompt";
const DECLINED = "The user declined this change in Velmar. Nothing was changed; do not retry unless asked.";

type ToolResult = { isError?: boolean; content: { type: string; text?: string; data?: string; mimeType?: string }[]; structuredContent?: any };

const textOf = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", selector);

// The prompt's button with exactly this label, clicked as a user would.
async function clickButton(session: AppSession, label: string): Promise<void> {
  const xpath = `//*[contains(@class, 'mcp-approval-prompt')]//button[normalize-space() = '${label}']`;
  const found = await until(async () => {
    const elements = await session.command("POST", "/elements", { using: "xpath", value: xpath });
    return elements.length ? (Object.values(elements[0])[0] as string) : null;
  }, `the button ${label}`);
  await session.command("POST", `/element/${found}/click`, {});
}

// A tool call that is expected to come back without the window asking anything.
async function callWithoutAsking(client: Client, session: AppSession, name: string, args: Record<string, unknown>): Promise<ToolResult> {
  const result = (await client.callTool({ name, arguments: args })) as ToolResult;
  expect(await session.find(PROMPT)).toBeNull();
  return result;
}

describe("an outside MCP client in the running app", () => {
  const sessions: AppSession[] = [];
  const clients: Client[] = [];
  afterEach(async () => {
    for (const client of clients.splice(0)) await client.close();
    for (const session of sessions.splice(0)) await session.quit();
  });

  const env = (home: AppHome) => ({ ...home.env, VELMAR_MCP_ENABLED: "1" });

  // Starts the app with automation on and waits until its page serves requests.
  async function launch(home: AppHome): Promise<AppSession> {
    const session = await AppSession.start(env(home));
    sessions.push(session);
    return session;
  }

  // The official client running `velmar --mcp-stdio` against the app's published socket.
  async function connect(home: AppHome): Promise<Client> {
    const descriptor = join(home.env.XDG_CONFIG_HOME, "com.velmar.app/mcp/desktop.json");
    const { socketPath } = await until(() => existsSync(descriptor) && JSON.parse(readFileSync(descriptor, "utf8")), "the MCP descriptor");
    const client = new Client({ name: "e2e-agent", version: "1.0.0" });
    await client.connect(
      new StdioClientTransport({ command: velmarBinary, args: ["--mcp-stdio", "--socket", socketPath], env: { ...process.env, ...env(home) } as Record<string, string>, stderr: "ignore" }),
    );
    clients.push(client);
    return client;
  }

  // Tool calls answer "still loading" until the page has declared itself ready.
  const whenServing = (client: Client) =>
    until(async () => {
      const result = (await client.callTool({ name: "velmar_get_workspace", arguments: {} })) as ToolResult;
      return result.isError ? null : result;
    }, "the page to serve automation requests", 30000, 200);

  it("asks before a change, trusts that client process for the session once allowed, asks others and again after a restart, and reports a decline", async () => {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const plan = join(library, "Plan.md");
    writeFileSync(plan, "# Plan\n\nread me\n");

    let session = await launch(home);
    const client = await connect(home);
    await whenServing(client);

    // Reading never asks.
    const read = await callWithoutAsking(client, session, "velmar_read_document", { path: plan });
    expect(read.isError).toBeFalsy();
    expect(JSON.stringify(read.content)).toContain("read me");

    // A change waits in the window, naming its file, until the user decides.
    const first = join(library, "First.md");
    const pending = client.callTool({ name: "velmar_create_document", arguments: { path: first, body: "first body" } });
    const shown = await until(() => textOf(session, PROMPT), "the approval prompt");
    // The stdio mode never forwards the name a client gives itself.
    expect(shown).toContain("External MCP client");
    expect(shown).toContain("Create document");
    expect(shown).toContain("First.md");
    expect(shown).toContain(first);
    expect(existsSync(first)).toBe(false);
    await clickButton(session, "Allow for this session");
    expect(((await pending) as ToolResult).isError).toBeFalsy();
    expect(readFileSync(first, "utf8")).toContain("first body");
    // The new document shows in the sidebar, at the library's top where it was made.
    await until(() => session.find(`.sidebar-tree .tree-node[data-tree-path="${first}"]`), "the created document in the sidebar tree", 30000);
    await until(() => textOf(session, ".mcp-session-trust-indicator"), "the trust indicator");

    // The same client's next trustable change goes through without a prompt.
    const second = join(library, "Second.md");
    const trusted = await callWithoutAsking(client, session, "velmar_create_document", { path: second, body: "second body" });
    expect(trusted.isError).toBeFalsy();
    expect(readFileSync(second, "utf8")).toContain("second body");

    // Trust is bound to the calling process, not to the name it gives: another
    // process naming itself the same is asked, and its decline reaches it as a
    // tool error with nothing written.
    const other = await connect(home);
    const otherPath = join(library, "Other.md");
    const refused = other.callTool({ name: "velmar_create_document", arguments: { path: otherPath, body: "other body" } });
    expect(await until(() => textOf(session, PROMPT), "the approval prompt for another process")).toContain("Other.md");
    await clickButton(session, "Decline");
    const declined = (await refused) as ToolResult;
    expect(declined.isError).toBe(true);
    expect(declined.content).toEqual([{ type: "text", text: DECLINED }]);
    // A write would have finished before the answer was sent.
    expect(existsSync(otherPath)).toBe(false);
    expect(await session.find(PROMPT)).toBeNull();

    // Trust lives only in the page: after a restart the same process is asked again.
    await session.quit();
    sessions.splice(sessions.indexOf(session), 1);
    session = await launch(home);
    await whenServing(client);
    const third = join(library, "Third.md");
    const asked = client.callTool({ name: "velmar_create_document", arguments: { path: third, body: "third body" } });
    expect(await until(() => textOf(session, PROMPT), "the approval prompt after the restart")).toContain("Third.md");
    await clickButton(session, "Allow");
    expect(((await asked) as ToolResult).isError).toBeFalsy();
    expect(readFileSync(third, "utf8")).toContain("third body");
  });

  it("hands image jobs to the Canvas image jobs, which belong to a saved chat, not to an outside client", async () => {
    const home = makeAppHome();
    // In the library, so the call passes the workspace's guards and meets the owner check.
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const owner = join(library, "Art.md");
    writeFileSync(owner, "# Art\n");
    const session = await launch(home);
    const client = await connect(home);
    await whenServing(client);
    const result = await callWithoutAsking(client, session, "velmar_get_image_job", { ownerPath: owner, jobId: "6f1c2a4e-3b5d-4c7e-9a1b-2c3d4e5f6a7b" });
    expect(result.isError).toBe(true);
    expect(result.content[0]?.text).toContain("Image generation requires a saved Velmar AI chat.");
  });

  it("reports the creative tools' capabilities without asking, from a fresh home's settings, and keeps narration jobs to a saved chat", async () => {
    const home = makeAppHome();
    // In the library, so the call passes the workspace's guards and meets the owner check.
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const owner = join(library, "Talk.md");
    writeFileSync(owner, "# Talk\n");
    const session = await launch(home);
    const client = await connect(home);
    await whenServing(client);

    const reported = await callWithoutAsking(client, session, "velmar_creator_capabilities", {});
    expect(reported.isError).toBeFalsy();
    const { narration, canvas, imageGeneration, structuredCanvas } = reported.structuredContent as Record<string, Record<string, any>>;
    // Nothing saved yet: the default provider, its key not looked up.
    expect(narration).toMatchObject({ provider: "gemini", preferredProvider: "gemini", supported: true, configured: null, setup: "Settings → Voice" });
    expect((narration!.providers as { provider: string }[]).map((p) => p.provider)).toEqual(["gemini", "grok", "openai"]);
    expect(canvas).toMatchObject({ maximumImages: 24, maximumImageBytes: 50 * 1_048_576 });
    expect(typeof imageGeneration!.installed).toBe("boolean");
    expect(typeof structuredCanvas!.localSpeech.supported).toBe("boolean");

    const job = await callWithoutAsking(client, session, "velmar_get_narration_job", { ownerPath: owner, jobId: "6f1c2a4e-3b5d-4c7e-9a1b-2c3d4e5f6a7b" });
    expect(job.isError).toBe(true);
    expect(job.content[0]?.text).toContain("Generate narration for the document that owns this saved Velmar chat.");
  });

  it("reads a stored narration back as its scripts, timing and delivery, without its audio", async () => {
    const home = makeAppHome();
    const root = join(home.home, "Documents", "Velmar");
    mkdirSync(root, { recursive: true });
    const owner = join(root, "Talk.md");
    writeFileSync(owner, "# Talk\n");
    const audioId = "3f2e1d0c-9b8a-4c7d-8e6f-5a4b3c2d1e0f";
    const audio = join(root, "Talk", "Audio");
    mkdirSync(audio, { recursive: true });
    writeFileSync(join(root, "Talk", ".velmar-resources"), "velmar-resource-folder/v1\n");
    // Half a second of 24 kHz mono 16-bit sound with the plain 44-byte header narrations are stored with.
    const wav = join(audio, `${audioId}.wav`);
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=24000", "-t", "0.5", "-ac", "1", "-c:a", "pcm_s16le", "-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1", wav]);
    const asset = {
      id: audioId, path: wav, mimeType: "audio/wav", durationSeconds: 0.5, title: "Welcome",
      sections: [{ title: "Hello", text: "Hello there.", startSeconds: 0, endSeconds: 0.5 }],
      delivery: { provider: "gemini", model: "gemini-3.8-flash-tts", voice: "Kore", language: "en", style: "calm" },
    };
    writeFileSync(join(audio, `${audioId}.json`), JSON.stringify(asset));
    const session = await launch(home);
    const client = await connect(home);
    await whenServing(client);

    const read = await callWithoutAsking(client, session, "velmar_read_narration", { ownerPath: owner, audioId });
    expect(read.isError).toBeFalsy();
    const { path, ...facts } = read.structuredContent as typeof asset;
    expect(realpathSync(path)).toBe(realpathSync(wav));
    expect({ path: asset.path, ...facts }).toEqual(asset);
    expect(JSON.stringify(read.content)).not.toContain(readFileSync(wav).subarray(44, 200).toString("base64"));
    expect(JSON.stringify(read).length).toBeLessThan(4_096);
  });

  it("imports a local PNG resource into the document's Canvas images once allowed, lists it among its resources, and reads it back", async () => {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const logo = join(library, "logo.png");
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=0x3366cc:s=32x24", "-frames:v", "1", logo]);
    const owner = join(library, "Art.md");
    writeFileSync(owner, `---\nresources:\n  - id: res-logo\n    type: file\n    title: Logo\n    url: ${logo}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Art\n`);
    const session = await launch(home);
    const client = await connect(home);
    await whenServing(client);

    const pending = client.callTool({ name: "velmar_import_image_resource", arguments: { ownerPath: owner, resourceId: "res-logo" } });
    const shown = await until(() => textOf(session, PROMPT), "the approval prompt for the import");
    expect(shown).toContain("Use resource image in Canvas");
    expect(shown).toContain("Art.md");
    await clickButton(session, "Allow");
    const imported = (await pending) as ToolResult;
    expect(imported.isError).toBeFalsy();
    const { imageId, canvasReference, path } = imported.structuredContent as { imageId: string; canvasReference: string; path: string };
    expect(canvasReference).toBe(`velmar-image:${imageId}`);
    expect(path.endsWith(`/Images/${imageId}.png`)).toBe(true);
    expect(readFileSync(path)).toEqual(readFileSync(logo));
    const saved = readFileSync(owner, "utf8");
    expect(saved).toContain(`creator-image:${imageId}`);
    expect(saved).toContain("Logo · Canvas reference");

    const read = await callWithoutAsking(client, session, "velmar_read_image", { ownerPath: owner, imageId });
    expect(read.isError).toBeFalsy();
    expect(read.structuredContent).toEqual({ imageId });
    expect(read.content[1]).toEqual({ type: "image", mimeType: "image/png", data: readFileSync(logo).toString("base64") });
  });

  it("saves a structured canvas once allowed, beside its document and among its resources, reads it back and inspects its rendering", async () => {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const owner = join(library, "Tour.md");
    writeFileSync(owner, "# Tour\n");
    const session = await launch(home);
    const client = await connect(home);
    await whenServing(client);

    const definition = {
      version: 1, id: "tour", title: "Product tour",
      scenes: [{ id: "home", title: "Home", initialState: {}, nodes: [{ id: "intro", kind: "text", label: "Intro", text: "Welcome aboard" }], actions: [] }],
      steps: [{ id: "first", sceneId: "home", narration: "Look here.", highlight: [], cues: [], mode: "demonstrate" }],
    };
    const pending = client.callTool({ name: "velmar_save_structured_canvas", arguments: { ownerPath: owner, definition, sourcePaths: [] } });
    const shown = await until(() => textOf(session, PROMPT), "the approval prompt for the canvas");
    expect(shown).toContain("Create structured Canvas");
    expect(shown).toContain("Tour.md");
    await clickButton(session, "Allow");
    const saved = (await pending) as ToolResult;
    expect(saved.isError).toBeFalsy();
    const { id, path, version, format } = saved.structuredContent as { id: string; path: string; version: string; format: string };
    expect(format).toBe("structured");
    expect(path).toBe(join(library, "Tour", "Designs", `${id}.md`));
    expect(readFileSync(path, "utf8")).toContain("Welcome aboard");
    expect(readFileSync(owner, "utf8")).toContain(path);

    const read = await callWithoutAsking(client, session, "velmar_read_design", { ownerPath: owner, designId: id });
    expect(read.isError).toBeFalsy();
    expect(read.structuredContent).toMatchObject({ id, title: "Product tour", formatVersion: 2, version, structured: definition });

    const inspected = await callWithoutAsking(client, session, "velmar_inspect_design", { ownerPath: owner, designId: id, expectedVersion: version, width: 640, height: 480 });
    expect(inspected.isError).toBeFalsy();
    expect(inspected.structuredContent).toMatchObject({ version, width: 640, height: 480, scope: "authored-snapshot", liveUserState: false, stepIndex: 0, sceneId: "home" });
    const picture = inspected.content[1]!;
    expect(picture).toMatchObject({ type: "image", mimeType: "image/jpeg" });
    // The picture is the size asked for, as an image tool reads it.
    const file = join(home.home, "inspected.jpg");
    writeFileSync(file, Buffer.from(picture.data!, "base64"));
    const probe = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", file], { encoding: "utf8" });
    expect(probe.trim()).toBe("640,480");
  });

  it("shows in Settings the command line and socket a client runs, which is told to switch AI control on while it is off and connects once it is on", async () => {
    const home = makeAppHome();
    const session = await AppSession.start(home.env);
    sessions.push(session);
    await until(() => session.find(".user-menu-trigger"), "the user menu");
    await session.keys("Control+,");
    const shown = () =>
      session.execute(
        `return [...document.querySelectorAll(".settings-copy-line")].map((line) => [line.querySelector(".settings-row-label").textContent, line.querySelector("code").textContent]);`,
      ) as Promise<[string, string][]>;
    const [[commandLabel, commandLine], [socketLabel, socket]] = await until(async () => ((await shown()).length === 2 ? shown() : null), "the client command and socket");
    expect([commandLabel, socketLabel]).toEqual(["Client command", "Socket"]);
    expect(await textOf(session, '[role="dialog"] [aria-live="polite"]')).toBe("AI control is off.");

    // The line is read the way a shell reads it: the app's own executable in its stdio mode.
    const split = spawnSync("sh", ["-c", `set -- ${commandLine}; printf '%s\\0' "$@"`], { encoding: "utf8" });
    const [command, ...args] = split.stdout.split("\0").slice(0, -1);
    expect(realpathSync(command!)).toBe(realpathSync(velmarBinary));
    expect(args).toEqual(["--mcp-stdio", "--socket", socket]);

    await session.click('[aria-label="Copy client command"]');
    await until(async () => (await textOf(session, '[aria-label="Copy client command"]')) === "Copied", "the command copied");

    // A client set up while AI control is off is told to switch it on, not the system's word for a missing file.
    const client = new Client({ name: "settings-reader", version: "1.0.0" });
    await client.connect(new StdioClientTransport({ command: command!, args, env: { ...process.env, ...home.env } as Record<string, string>, stderr: "ignore" }));
    clients.push(client);
    const refused = (await client.callTool({ name: "velmar_get_workspace", arguments: {} })) as ToolResult;
    expect([refused.isError, refused.content[0]?.text]).toEqual([true, "Enable local MCP automation in Velmar"]);

    await session.click('[aria-label="Allow local AI control"]');
    await until(async () => (await textOf(session, '[role="dialog"] [aria-live="polite"]')) === "Ready for a local MCP client.", "AI control on and ready");
    const workspace = await whenServing(client);
    expect(workspace.isError).toBeFalsy();
  });
});
