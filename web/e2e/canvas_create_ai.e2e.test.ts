// Asking AI chat for a creation from an empty Canvas, with the project's fake
// agent as the installed command-line tool and the real pointer and keyboard
// under a window manager: after Claude is chosen in the chat for Plan,
// "Create with AI" makes Plan's "Create Plan" chat on Claude with the
// request as its draft, the user finishes the request, and the agent is
// told what to read and how to save.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createRequest } from "../src/app/canvas/createWithAi";
import { AppSession, makeAppHome, until, untilTextIn } from "./app_session";
import { chooseChatProvider, installFakeAgents, type FakeAgents } from "./fake_agents";
import { RealWindow } from "./real_input";

const WAIT_MS = 45_000;

describe("Create with AI", () => {
  let agents: FakeAgents;
  let session: AppSession;
  let window: RealWindow;
  let plan: string;
  let folder: string;

  beforeAll(async () => {
    const home = makeAppHome();
    agents = installFakeAgents(home);
    agents.scenario({ reply: "Making the poster" });
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    plan = join(library, "Plan.md");
    folder = join(library, "Plan", "Conversations");
    writeFileSync(plan, "# Plan\n\nShip it.\n");
    session = await AppSession.start({ ...home.env, ...agents.env, VELMAR_MCP_ENABLED: "1" }, [plan], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
  }, 180_000);
  afterAll(async () => session?.quit());

  const waitText = (selector: string, wanted: string) => untilTextIn(session, selector, wanted, WAIT_MS, "body");
  const chatFiles = (): string[] => {
    try {
      return readdirSync(folder).filter((name) => name.endsWith(".md")).map((name) => readFileSync(join(folder, name), "utf8"));
    } catch {
      return [];
    }
  };

  it("makes the owner's Create chat on the provider chosen for it, with the request to finish and send", async () => {
    // A click event on the round button, as a pointer click on that corner is not always delivered under load.
    await until(() => session.execute("const b = document.querySelector('.ai-chat-button'); b?.click(); return !!b;"), "the AI chat button", WAIT_MS);
    await waitText(".ai-chat-owner", "Plan");
    await chooseChatProvider(session, "anthropic", WAIT_MS);
    await waitText(".ai-chat-connection", "Claude");

    await window.clickText(".toolbar-mode-btn", "Canvas");
    await waitText(".canvas-workspace-empty", "Create something for Plan");
    await window.clickText(".canvas-workspace-empty button", "Create with AI");

    const request = createRequest(plan, [], "Plan");
    const file = await until(() => chatFiles().find((each) => each.includes("Create Plan")), "the Create Plan chat beside Plan", WAIT_MS);
    expect(file).toContain("anthropic");
    expect(file).toContain(JSON.stringify(request).slice(1, 80));
    const composer = ".ai-chat-composer textarea";
    await until(() => session.execute("return document.querySelector(arguments[0])?.value === arguments[1];", composer, request), "the request in the composer", WAIT_MS);
    await waitText(".ai-chat-connection", "Claude");

    await window.click(composer);
    await window.press("ctrl+End");
    await window.type("a poster of the plan");
    await until(() => session.execute("return document.querySelector(arguments[0]).value.endsWith('What I want to create: a poster of the plan');", composer), "the request finished", WAIT_MS);
    await window.click(".ai-chat-send");
    await waitText(".ai-chat-message--assistant", "Making the poster");
    const start = agents.starts().find((each) => each.stdin.includes("a poster of the plan"));
    expect(start?.program).toBe("claude");
    expect(start?.stdin).toContain("Check velmar_creator_capabilities.");
    expect(start?.stdin).toContain("What I want to create: a poster of the plan");
  }, 240_000);
});
