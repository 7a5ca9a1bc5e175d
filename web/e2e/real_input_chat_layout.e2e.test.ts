// The AI chat panel as it is drawn in a real window: a new chat's composer,
// with its Dictate and Send buttons, stays inside the panel at the window's
// own height and on shorter screens, where the part above it scrolls, and
// the real pointer reaches the buttons there.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { installFakeAgents } from "./fake_agents";
import { seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

const WAIT_MS = 45_000;
// Where the drawn window is kept to look at when a check fails.
const SHOTS = process.env.VELMAR_E2E_SHOTS;

describe("the AI chat panel in a real window", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-chat-layout-");
    const agents = installFakeAgents(lib.home);
    // AI control is off, as at first start: its block shows above the conversation too.
    session = await AppSession.start({ ...lib.home.env, ...agents.env }, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  const shoot = async (name: string) => {
    if (!SHOTS) return;
    const png: string = await session.command("GET", "/screenshot");
    writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(png, "base64"));
  };

  // Each of the composer's parts, and whether it lies inside the panel and the window.
  const composerPlaces = async () =>
    (await session.execute(
      `const panel = document.querySelector(".ai-chat-panel").getBoundingClientRect();
       const within = (e) => { if (!e) return "missing"; const r = e.getBoundingClientRect();
         return r.top >= panel.top && r.bottom <= panel.bottom && r.bottom <= innerHeight ? "inside" : \`\${Math.round(r.top)}–\${Math.round(r.bottom)} outside \${Math.round(panel.top)}–\${Math.round(panel.bottom)} of \${innerHeight}\`; };
       const byText = (text) => [...document.querySelectorAll(".ai-chat-panel button")].find((b) => b.textContent.trim() === text);
       return { field: within(document.querySelector(".ai-chat-composer textarea")), dictate: within(byText("Dictate")),
                send: within(document.querySelector(".ai-chat-send")), hint: within(document.querySelector(".ai-chat-hint")) };`,
    )) as Record<string, string>;
  const INSIDE = { field: "inside", dictate: "inside", send: "inside", hint: "inside" };

  it("opens a new chat with the provider settings open", async () => {
    await window.click(".ai-chat-button");
    await until(() => session.find(".ai-chat-panel .ai-chat-owner"), "the chat panel", WAIT_MS);
    // They start open: only the fake Claude is installed, not the default Codex.
    await until(() => session.find(".ai-chat-enable"), "the block that enables AI control", WAIT_MS);
    await until(() => session.find(".ai-chat-provider-settings"), "the provider settings", WAIT_MS);
    await window.clickText(".ai-chat-header button", "New chat");
    await until(() => session.find(".ai-chat-empty"), "the new chat", WAIT_MS);
  });

  it.each([775, 560, 480])("keeps its composer inside the panel on a page %i pixels high, where the pointer reaches Dictate and Send", async (height) => {
    const { width, height: windowHeight } = await window.geometry();
    const page: number = await session.execute("return innerHeight;");
    if (page !== height) await window.resize(width, windowHeight - page + height);
    expect(await session.execute("return innerHeight;")).toBe(height);
    await shoot(`chat-${height}`);
    expect(await composerPlaces()).toEqual(INSIDE);
    await window.hover(".ai-chat-panel .dictation-controls button");
    await window.hover(".ai-chat-send");
    // The log keeps a part of the panel: the empty chat's suggestions can be seen.
    expect(await session.execute("return document.querySelector('.ai-chat-log').getBoundingClientRect().height;")).toBeGreaterThanOrEqual(80);
  });
});
