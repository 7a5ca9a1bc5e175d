// The AI chat panel in the running app with the project's fake agents as
// the installed command-line tools: a reply streams in and lands in the
// conversation file, a third chat waits for a free slot and starts when the
// first reply finishes, a reply is stopped mid-way and kept as interrupted,
// and a reply is saved into its document as a note with its source and as a
// Canvas creation beside it. Then an
// attached image reaches the agent, the agent's tool call is allowed from its
// card in the panel, and the chat is renamed, archived and found again in
// the overview of all chats. Last, the chat opens the Canvas, whose edited creation
// reaches the agent, and the coding dialog copies a real project, the Codex
// coding profile's agent changes the copy, the review applies its changes to
// the project and the project's test passes as a check in the sandbox.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, textsOf, until, untilTextIn, type AppHome } from "./app_session";
import { chooseChatProvider, installFakeAgents, type FakeAgents } from "./fake_agents";

const REPLY = "Hello from the fake agent";

// A real PNG of one colour, so the page's decoder opens it and the native
// side has something to scale down.
function solidPng(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, Buffer.from([30, 120, 200]))]);
  const rows = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}
const WAIT_MS = 45_000;

// The fixture project's own test, which passes once index.js exports 2.
const TEST_JS = "require('assert').strictEqual(require('./index.js'), 2);\n";

// Whether bubblewrap starts an empty sandbox with the namespaces a check uses here.
const sandboxStarts = () =>
  spawnSync("bwrap", ["--unshare-all", "--unshare-user", "--disable-userns", "--die-with-parent", "--new-session", "--cap-drop", "ALL", "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "true"], { timeout: 10_000 }).status === 0;

describe("the AI chat panel", () => {
  let home: AppHome;
  let agents: FakeAgents;
  let session: AppSession;
  let plan: string;
  let folder: string;
  let project: string;

  beforeAll(async () => {
    home = makeAppHome();
    agents = installFakeAgents(home);
    agents.scenario({ deltas: ["Hello ", "from the fake agent"], reply: REPLY });
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    plan = join(library, "Plan.md");
    folder = join(library, "Plan", "Conversations");
    writeFileSync(plan, "# Plan\n\nShip it.\n");
    // A small Node project outside the library, answered by the scripted folder picker.
    project = join(home.home, "Code", "site");
    mkdirSync(join(project, "node_modules", "left-pad"), { recursive: true });
    writeFileSync(join(project, "package.json"), '{"name":"site","scripts":{"test":"node test.js"}}\n');
    writeFileSync(join(project, "index.js"), "module.exports = 1;\n");
    writeFileSync(join(project, "test.js"), TEST_JS);
    writeFileSync(join(project, ".env"), "TOKEN=secret\n");
    const picker = join(home.home, "picker.json");
    writeFileSync(picker, JSON.stringify([project]));
    session = await AppSession.start({ ...home.env, ...agents.env, VELMAR_MCP_ENABLED: "1", VELMAR_TEST_PICKER_SCRIPT: picker }, [plan]);
  }, 180_000);
  afterAll(async () => session?.quit());

  const text = (selector: string) => textsOf(session, selector);
  const waitText = (selector: string, wanted: string) => untilTextIn(session, selector, wanted, WAIT_MS, ".ai-chat-panel");

  // Types into the composer and presses Enter, as the user sends.
  async function sendMessage(message: string): Promise<void> {
    const field = await until(() => session.find(".ai-chat-composer textarea"), "the composer");
    await until(async () => (await session.execute("return !document.querySelector('.ai-chat-send')?.disabled || document.querySelector('.ai-chat-composer textarea').value === '';")) === true, "a composer ready to send", WAIT_MS);
    await session.command("POST", `/element/${field}/value`, { text: message });
    await until(async () => (await session.execute("return document.querySelector('.ai-chat-send')?.disabled === false;")) === true, "Send enabled", WAIT_MS).catch(async (error) => {
      throw new Error(`${error.message}; the panel reads ${JSON.stringify(await text(".ai-chat-panel"))}`);
    });
    await session.click(".ai-chat-send");
  }

  // Picks an option of a select as the user does, once the option is there.
  const choose = (select: string, value: string) =>
    until(
      () =>
        session.execute(
          `const el = document.querySelector(arguments[0]);
           if (!el || ![...el.options].some((o) => o.value === arguments[1])) return false;
           Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(el, arguments[1]);
           el.dispatchEvent(new Event("change", { bubbles: true }));
           return true;`,
          select,
          value,
        ),
      `${value} in ${select}`,
      WAIT_MS,
    );

  async function clickButton(label: string, within = ".ai-chat-panel"): Promise<void> {
    const xpath = `//*[contains(@class, '${within.slice(1)}')]//button[normalize-space() = '${label}']`;
    const found = await until(async () => {
      const elements = await session.command("POST", "/elements", { using: "xpath", value: xpath });
      return elements.length ? (Object.values(elements.at(-1)) [0] as string) : null;
    }, `the button ${label}`, WAIT_MS);
    await session.command("POST", `/element/${found}/click`, {});
  }

  // Conversation id to file text.
  const conversations = (): [string, string][] =>
    readdirSync(folder)
      .filter((name) => name.endsWith(".md"))
      .map((name) => [name.slice(0, -3), readFileSync(join(folder, name), "utf8")]);
  const conversationFiles = () => conversations().map(([, file]) => file);

  it("streams replies, queues a third chat until a slot frees, stops a reply and saves one into the document", async () => {
    // A click event on the round button, as the WebDriver click on that corner is not always delivered under load.
    await until(() => session.execute("const b = document.querySelector('.ai-chat-button'); b?.click(); return !!b;"), "the AI chat button", WAIT_MS);
    await until(() => session.find(".ai-chat-panel"), "the chat panel", WAIT_MS).catch(async (error) => {
      const page = await session.execute("return [document.querySelector('.ai-chat-button')?.getAttribute('aria-pressed'), document.body.innerText.slice(0, 600)];");
      throw new Error(`${error.message}; the page reads ${JSON.stringify(page)}`);
    });
    // Only the fake Claude is installed: choose it in the provider settings that start open.
    await waitText(".ai-chat-owner", "Plan");
    await waitText(".ai-chat-status-line", "Install");
    // Chosen once the clients are listed and the document's chats loaded: a
    // change scripted while the panel still draws them can be drawn over.
    await chooseChatProvider(session, "anthropic", WAIT_MS);
    await waitText(".ai-chat-connection", "Claude");

    // First chat: the reply streams in while the run is held open.
    await sendMessage("First question hold-a");
    await waitText(".ai-chat-message--assistant", REPLY);
    expect(await session.find(".ai-chat-stop")).not.toBeNull();
    // The reply is saved as pending while it streams.
    await until(() => conversationFiles().find((file) => file.includes("First question hold-a") && file.includes("pending")), "the pending reply saved", WAIT_MS);

    // Two more chats: the second runs beside the first, the third waits.
    await clickButton("New chat");
    await waitText(".ai-chat-empty", "Ask about your documents");
    await sendMessage("Second question hold-b");
    await waitText(".ai-chat-message--assistant", REPLY);
    await clickButton("New chat");
    await waitText(".ai-chat-empty", "Ask about your documents");
    await sendMessage("Third question hold-c");
    await waitText(".ai-chat-working", "Waiting for an execution slot…");
    expect(agents.starts().some((start) => start.stdin.includes("hold-c"))).toBe(false);

    // The first reply finishes: it is saved whole and the third starts.
    agents.release("a");
    await until(() => agents.starts().some((start) => start.stdin.includes("hold-c")), "the third run to start", WAIT_MS);
    const first = await until(() => conversationFiles().find((file) => file.includes("First question") && !file.includes("pending")), "the first reply saved", WAIT_MS);
    expect(first).toContain(REPLY);
    expect(first).toContain("completed");

    // The third reply is stopped mid-way and kept as interrupted.
    await waitText(".ai-chat-message--assistant", REPLY);
    await clickButton("Stop");
    await waitText(".ai-chat-message--assistant", "Interrupted — this reply is incomplete.");
    const third = await until(() => conversationFiles().find((file) => file.includes("Third question") && file.includes("interrupted")), "the stopped reply saved", WAIT_MS).catch(async (error) => {
      const statuses = conversationFiles().map((file) => [/(First|Second|Third) question/.exec(file)?.[0], file.match(/"status":"\w+"/g)]);
      throw new Error(`${error.message}; files ${JSON.stringify(statuses)}; the panel reads ${JSON.stringify(await text(".ai-chat-panel"))}`);
    });
    expect(third).toContain(REPLY);
    expect(third).toContain("Stopped. Some app actions may already have completed");
    agents.release("b");

    // Back in the first chat, its reply is saved into Plan.md as a note.
    const firstId = conversations().find(([, file]) => file.includes("First question"))?.[0];
    await choose(".ai-chat-conversations select", firstId!);
    await waitText(".ai-chat-message--user", "First question");
    await clickButton("Note");
    await waitText(".ai-chat-save-result", "Note saved to Plan.md");
    const saved = readFileSync(plan, "utf8");
    expect(saved).toContain("Source: [New chat · reply ");
    expect(saved).toContain("velmar-ai-source/v1");
    expect(saved).toContain("Ship it.");

    // The same reply becomes a Canvas creation in Plan's Designs folder, listed on Plan.
    await clickButton("Canvas");
    await waitText(".ai-chat-save-result", "Creation saved to Plan.md · ");
    const designs = join(home.home, "Documents", "Velmar", "Plan", "Designs");
    const design = await until(() => readdirSync(designs).find((name) => /^[0-9a-f-]{36}\.md$/.test(name)), "the creation beside Plan", WAIT_MS);
    expect(readFileSync(join(designs, design), "utf8")).toContain("<!-- velmar-design/v1");
    await until(() => readFileSync(plan, "utf8").includes(`Designs/${design}`), "the creation listed on Plan", WAIT_MS);
  }, 300_000);

  it("hands an attached image to the agent, allows its tool call from the card, renames and archives the chat and finds it in the overview", async () => {
    agents.scenario({ reply: "Seen it", callTool: "velmar_add_note", toolArguments: { path: plan, title: "Agent note", content: "allowed from the card" } });
    await clickButton("New chat");
    await waitText(".ai-chat-empty", "Ask about your documents");

    // The image goes in through the file picker's input, as a chosen file does.
    await session.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], "dot.png", { type: "image/png" }));
       const input = document.querySelector(".ai-chat-composer input[type=file]");
       input.files = transfer.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));`,
      solidPng(600, 300).toString("base64"),
    );
    await waitText(".ai-chat-attachments", "dot.png");
    const imagesFolder = join(home.home, "Documents", "Velmar", "Plan", "Images");
    const stored = await until(() => readdirSync(imagesFolder).find((name) => name.endsWith(".png")), "the image stored beside Plan", WAIT_MS);
    await sendMessage("Describe this picture");

    // The agent asks to add a note; the card in the panel allows it.
    await waitText(".ai-chat-approval", "Add note");
    await clickButton("Allow", ".ai-chat-approval");
    await waitText(".ai-chat-message--assistant", "Seen it");
    await until(() => readFileSync(plan, "utf8").includes("Agent note"), "the note the agent added", WAIT_MS);

    // The image reached the agent's input as the stored PNG.
    const start = agents.starts().find((s) => s.stdin.includes("Describe this picture"));
    expect(start?.stdin).toContain(readFileSync(join(imagesFolder, stored)).toString("base64"));
    expect(start?.stdin).toContain(stored.slice(0, -4));
    const chat = await until(() => conversations().find(([, file]) => file.includes("Describe this picture") && file.includes("completed")), "the image chat saved", WAIT_MS);
    expect(chat[1]).toContain(`"name":"dot.png"`);
    // The log shows the image through a thumbnail the native side scaled down to 144 px on its longer side.
    await until(
      () => session.execute("const i = document.querySelector('.ai-chat-thumbnail'); return !!i && i.complete && i.naturalWidth === 144 && i.naturalHeight === 72;"),
      "the 144 px thumbnail",
      WAIT_MS,
    );

    // Renamed through the options: Enter leaves the field and saves.
    await clickButton("Chat options");
    await clickButton("Rename");
    const field = await until(() => session.find(".ai-chat-rename"), "the title field", WAIT_MS);
    await session.execute("const f = document.querySelector('.ai-chat-rename'); f.select();");
    await session.command("POST", `/element/${field}/value`, { text: "Picture chat\uE007" });
    await until(() => conversations().find(([id]) => id === chat[0])?.[1].includes(`"title":"Picture chat"`), "the new title saved", WAIT_MS);
    await waitText(".ai-chat-conversations", "Picture chat");

    // Archived, with its notice offering Undo.
    await clickButton("Chat options");
    await clickButton("Archive");
    await waitText(".ai-chat-undo", "Conversation archived");
    await until(() => conversations().find(([id]) => id === chat[0])?.[1].includes(`"archived":true`), "the chat archived", WAIT_MS);
    await waitText(".ai-chat-conversations", "Picture chat · Archived");

    // The overview of all chats finds it among the archived ones and opens it.
    await clickButton("Chat options");
    await clickButton("All conversations");
    await waitText(".ai-overview", "conversations ·");
    await choose(".ai-overview select[aria-label=Archive]", "archived");
    await waitText(".ai-overview-row", "Plan · Completed reply · Archived");
    // Narrowed by document and provider: the chat ran on Claude, not Codex.
    await choose(".ai-overview select[aria-label=Document]", plan);
    await choose(".ai-overview select[aria-label=Provider]", "openai");
    await waitText(".ai-overview", "No conversations match these filters.");
    await choose(".ai-overview select[aria-label=Provider]", "anthropic");
    await waitText(".ai-overview-row", "Plan · Completed reply · Archived · Anthropic (Claude)");
    await session.click(".ai-overview-row");
    // Asked in the page: a WebDriver lookup may meet the dialog while it is being removed.
    await until(() => session.execute("return document.querySelector('.ai-overview') === null;"), "the overview closed", WAIT_MS);
    await waitText(".ai-chat-message--user", "Describe this picture");
  }, 300_000);

  it("opens the Canvas from the chat and hands what it shows to the agent, then codes in a copy of a project and applies the changes", async () => {
    agents.scenario({ reply: "Canvas seen" });
    await clickButton("New chat");
    await waitText(".ai-chat-empty", "Ask about your documents");
    await clickButton("Chat options");
    await clickButton("Canvas");
    // The Canvas shows the creation saved from the reply above; its edited title is what the agent is told.
    await waitText(".canvas-workspace-status", "Saved in this document’s Resources");
    const field = await until(() => session.find(".canvas-workspace-editor label:nth-of-type(2) input"), "the Canvas title field", WAIT_MS);
    await session.command("POST", `/element/${field}/value`, { text: " canvas-marker" });
    await waitText(".canvas-workspace-status", "Unsaved changes · save before sharing or revising");

    await sendMessage("What is on the canvas?");
    await waitText(".ai-chat-message--assistant", "Canvas seen");
    const withCanvas = agents.starts().find((s) => s.stdin.includes("What is on the canvas?"));
    expect(withCanvas?.stdin).toContain("currentCanvas");
    expect(withCanvas?.stdin).toContain("canvas-marker");
    expect(withCanvas?.stdin).toContain("canvasInstructions");

    // Once the Canvas is closed, the next message carries no canvas.
    // Clicked in the page: the open chat panel lies over the Canvas header's corner.
    await session.execute("[...document.querySelectorAll('.canvas-workspace button')].find((b) => b.textContent === 'Close Canvas').click();");
    await until(() => session.execute("return document.querySelector('.canvas-workspace') === null;"), "the Canvas closed", WAIT_MS);
    await sendMessage("And now?");
    await until(() => agents.starts().some((s) => s.stdin.includes("And now?")), "the second run", WAIT_MS);
    expect(agents.starts().find((s) => s.stdin.includes("And now?"))?.stdin).not.toContain("currentCanvas");

    await clickButton("Chat options");
    await clickButton("Coding workspace");
    await waitText(".ai-chat-coding", "Codex edits a separate project copy.");
    await clickButton("Select project folder", ".ai-chat-coding");
    // The dependencies folder and the secrets file stay out of the copy.
    await waitText(".ai-chat-coding", `${project} 3 files copied · 2 excluded entries`);
    // Codex gets installed; the chat switches to the coding profile and the
    // settings' Refresh finds it. Its turn edits the copy, not the project.
    agents.install("codex");
    agents.scenario({ reply: "Exported two", writeFiles: { "index.js": "module.exports = 2;\n", "lib/two.js": "module.exports = 'two';\n" } });
    await clickButton("Use Codex coding profile", ".ai-chat-coding");
    await until(() => session.execute("return document.querySelector('.ai-chat-coding') === null;"), "the coding dialog closed", WAIT_MS);
    await waitText(".ai-chat-connection", "Codex");
    if ((await session.find(".ai-chat-provider-settings")) === null) await session.click(".ai-chat-connection");
    await clickButton("Refresh");
    await until(async () => !(await text(".ai-chat-connection")).includes("Not installed"), "Codex found installed", WAIT_MS).catch(async (error) => {
      throw new Error(`${error.message}; the panel reads ${JSON.stringify(await text(".ai-chat-panel"))}`);
    });
    await sendMessage("Export two instead of one");
    await waitText(".ai-chat-message--assistant", "Exported two");
    const coded = agents.starts().find((s) => s.program === "codex" && s.args[0] === "app-server");
    expect(coded?.cwd).toMatch(/\/project$/);
    expect(readFileSync(join(project, "index.js"), "utf8")).toBe("module.exports = 1;\n");

    // The review lists both changes beside their old and new text.
    await clickButton("Chat options");
    await clickButton("Coding workspace");
    await waitText(".ai-chat-coding", `${project} 3 files copied · 2 excluded entries`);
    await clickButton("Review changes", ".ai-chat-coding");
    await waitText(".ai-coding-changes", `2 changed files · select the files to apply to ${project}`);
    await waitText(".ai-coding-changes label", "index.js · modified");
    await waitText(".ai-coding-changes label", "lib/two.js · added");
    await waitText(".ai-coding-changes pre[aria-label=Before]", "New file");
    await waitText(".ai-coding-changes pre[aria-label=After]", "module.exports = 2;");

    // Both chosen and applied: the project holds exactly the agent's changes.
    for (const path of ["index.js", "lib/two.js"])
      await session.execute(
        "[...document.querySelectorAll('.ai-coding-changes label')].find((l) => l.textContent.startsWith(arguments[0] + ' · ')).querySelector('input').click();",
        path,
      );
    await clickButton("Apply selected changes", ".ai-chat-coding");
    await waitText(".ai-chat-coding [role='status']", `Applied 2 files to ${project}.`);
    await waitText(".ai-coding-changes", `0 changed files · select the files to apply to ${project}`);
    const tree = (dir: string, prefix = ""): string[] =>
      readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? tree(join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`]));
    expect(tree(project).sort()).toEqual([".env", "index.js", "lib/two.js", "package.json", "test.js"]);
    expect(readFileSync(join(project, "index.js"), "utf8")).toBe("module.exports = 2;\n");
    expect(readFileSync(join(project, "lib", "two.js"), "utf8")).toBe("module.exports = 'two';\n");
    expect(readFileSync(join(project, "test.js"), "utf8")).toBe(TEST_JS);
    expect(readFileSync(join(project, ".env"), "utf8")).toBe("TOKEN=secret\n");

    // The project's own test passes in the sandboxed copy, which only the
    // agent's change makes pass; without bubblewrap the core says why.
    const field2 = await until(() => session.find(".ai-chat-coding input:not([type])"), "the check command field", WAIT_MS);
    await session.execute("const f = document.querySelector('.ai-chat-coding input:not([type])'); f.select();");
    await session.command("POST", `/element/${field2}/value`, { text: "node test.js" });
    await until(async () => (await session.execute("return document.querySelector('.ai-chat-coding input:not([type])').value;")) === "node test.js", "the check command typed", WAIT_MS);
    await clickButton("Run check", ".ai-chat-coding");
    if (sandboxStarts()) {
      await waitText(".ai-coding-result", "Check passed · exit 0");
    } else {
      await waitText(".ai-coding-unavailable", "The native project-command sandbox is unavailable");
    }

    // Stopping leaves the workspace readable, with nothing reported wrong.
    await clickButton("Stop workspace work", ".ai-chat-coding");
    await until(
      () => session.execute("return [...document.querySelectorAll('.ai-chat-coding button')].find((b) => b.textContent === 'Stop workspace work')?.disabled === false;"),
      "the stop finished",
      WAIT_MS,
    );
    await waitText(".ai-chat-coding", `${project} `);
    expect(await text(".ai-chat-coding [role='alert']")).toBe("");
    await clickButton("Close coding workspace", ".ai-chat-coding");
  }, 300_000);
});
