// The AI notice while the chat is closed, in the running app with the fake
// Claude installed: a chat's tool call waiting for approval reads as a notice
// whose Review opens the chat with its card; once the reply is saved and the
// chat closed, "Reply saved" tells of it until dismissed.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, textsOf, until, untilTextIn, type AppHome } from "./app_session";
import { chooseChatProvider, installFakeAgents, type FakeAgents } from "./fake_agents";

const WAIT_MS = 45_000;

describe("the AI activity notice", () => {
  let home: AppHome;
  let agents: FakeAgents;
  let session: AppSession;
  let plan: string;

  beforeAll(async () => {
    home = makeAppHome();
    agents = installFakeAgents(home);
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    plan = join(library, "Plan.md");
    writeFileSync(plan, "# Plan\n\nShip it.\n");
    session = await AppSession.start({ ...home.env, ...agents.env, VELMAR_MCP_ENABLED: "1" }, [plan]);
  }, 180_000);
  afterAll(async () => session?.quit());

  const text = (selector: string) => textsOf(session, selector);
  const waitText = (selector: string, wanted: string) => untilTextIn(session, selector, wanted, WAIT_MS, "body");
  const panelShown = () => session.execute("return !!document.querySelector('.ai-chat-panel') && document.querySelector('.ai-chat-button')?.getAttribute('aria-pressed') === 'true';");
  // A click event on the round button, as the WebDriver click on that corner is not always delivered under load.
  const toggleChat = () => session.execute("document.querySelector('.ai-chat-button').click();");

  async function clickIn(selector: string): Promise<void> {
    await until(() => session.execute("const el = document.querySelector(arguments[0]); el?.click(); return !!el;", selector), selector, WAIT_MS);
  }

  it("leads from a notice to the chat's approval, then tells of the saved reply until dismissed", async () => {
    await until(() => session.execute("return !!document.querySelector('.ai-chat-button');"), "the AI chat button", WAIT_MS);
    await toggleChat();
    await waitText(".ai-chat-owner", "Plan");
    await chooseChatProvider(session, "anthropic", WAIT_MS);
    await waitText(".ai-chat-connection", "Claude");

    agents.scenario({ reply: "Noted", callTool: "velmar_add_note", toolArguments: { path: plan, title: "Agent note", content: "allowed after the notice" } });
    const field = await until(() => session.find(".ai-chat-composer textarea"), "the composer");
    await session.command("POST", `/element/${field}/value`, { text: "Add a note please" });
    await until(async () => (await session.execute("return document.querySelector('.ai-chat-send')?.disabled === false;")) === true, "Send enabled", WAIT_MS);
    await session.click(".ai-chat-send");
    await waitText(".ai-chat-approval", "Add note");

    // Closed while the change waits: no prompt over the page, a notice instead.
    await toggleChat();
    await until(async () => (await panelShown()) === false, "the chat closed", WAIT_MS);
    await waitText(".ai-activity-notice", "Change needs approval · Plan");
    expect(await text(".ai-activity-notice")).toContain("Review");
    expect(await session.execute("return !!document.querySelector('.mcp-approval-prompt');")).toBe(false);

    // Review opens the chat on the card; Allow lets the change through.
    await clickIn(".ai-activity-notice__open");
    await until(async () => (await panelShown()) === true, "the chat opened by Review", WAIT_MS);
    await clickIn(".ai-chat-approval button");
    await until(() => readFileSync(plan, "utf8").includes("Agent note"), "the note the agent added", WAIT_MS);
    await waitText(".ai-chat-message--assistant", "Noted");

    // With the chat closed, the saved reply is told of until dismissed.
    await toggleChat();
    await waitText(".ai-activity-notice", "Reply saved · Plan");
    await clickIn(".ai-activity-notice [aria-label='Dismiss AI notification']");
    await until(async () => (await session.execute("return !document.querySelector('.ai-activity-notice');")) === true, "the notice dismissed", WAIT_MS);
  }, 300_000);
});
