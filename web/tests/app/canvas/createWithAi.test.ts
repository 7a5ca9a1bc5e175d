// @vitest-environment node
// Asking AI chat for a new creation, and the provider and model the
// Canvas's chats start with, over the panel's real choice and a fake store.
import { describe, expect, it, vi } from "vitest";
import { ChatPanelState } from "../../../src/app/aiChat/chatServices";
import { canvasChatCreator, CHAT_UNAVAILABLE } from "../../../src/app/canvas/canvasChat";
import { createRequest, createWithAi, type CreateDeps } from "../../../src/app/canvas/createWithAi";

const CHAT = "ffffffff-ffff-4fff-8fff-ffffffffffff";
const long = "n".repeat(230);

describe("creating with AI", () => {
  it.each([
    ["/lib/notes.md", ["/lib/notes.md", "/lib/a.md", "/lib/a.md"], "Create notes", ["/lib/a.md"], "notes"],
    ["/lib/Plan.markdown", [], "Create Plan", [], "Plan"],
    ["/lib/.md", ["/lib/.md"], "Create Untitled", [], "Untitled"],
    ['/lib/say "hi".md', [], 'Create say "hi"', [], 'say "hi"'],
    [`/lib/${long}.md`, [], `Create ${long}`, [], long.slice(0, 200)],
  ])("for %s makes the chat with the request and opens it", async (owner, sources, title, others, draftTitle) => {
    const calls: string[] = [];
    const deps: CreateDeps = {
      createConversation: vi.fn(async () => (calls.push("create"), CHAT)),
      openConversation: vi.fn(async () => (calls.push("open"), true)),
    };
    await createWithAi(owner, sources, deps);
    expect(calls).toEqual(["create", "open"]);
    const draft = createRequest(owner, others, draftTitle);
    expect(deps.createConversation).toHaveBeenCalledWith(owner, title, draft);
    expect(deps.openConversation).toHaveBeenCalledWith(owner, CHAT);
    expect(draft).toContain(`Create something for the document ${JSON.stringify(owner)}. Read its current contents and these additional source documents: ${JSON.stringify(others)}.`);
    expect(draft).toContain(`save with velmar_save_design and title ${JSON.stringify(draftTitle)}, then inspect`);
    expect(draft.endsWith("substitute.\n\nWhat I want to create: ")).toBe(true);
  });

  it("opens nothing when the chat could not be made", async () => {
    const deps: CreateDeps = { createConversation: vi.fn(async () => Promise.reject(new Error(CHAT_UNAVAILABLE))), openConversation: vi.fn() };
    await expect(createWithAi("/lib/notes.md", [], deps)).rejects.toThrow(CHAT_UNAVAILABLE);
    expect(deps.openConversation).not.toHaveBeenCalled();
  });
});

describe("the provider and model of the Canvas's chats", () => {
  const made = (conversation: { id: string } | null = { id: CHAT }) => vi.fn(async (_owner: string, _title?: string, _options?: object) => ({ conversation }) as never);

  it.each([
    ["chosen for the same owner", "/lib/notes.md", { provider: "anthropic", model: "opus" }],
    ["chosen for another owner", "/lib/other.md", {}],
    ["chosen with no document open", null, {}],
  ] as const)("uses a choice %s only for that owner", async (_, choiceOwner, expected) => {
    const panel = new ChatPanelState();
    panel.rememberChoice({ ownerPath: "/lib/elsewhere.md", provider: "gemini", model: "old" });
    panel.rememberChoice({ ownerPath: choiceOwner, provider: "anthropic", model: "opus" });
    const create = made();
    expect(await canvasChatCreator({ conversations: { create }, panel })("/lib/notes.md", "Create notes", "the draft")).toBe(CHAT);
    expect(create).toHaveBeenCalledWith("/lib/notes.md", "Create notes", { draft: "the draft", ...expected });
  });

  it("starts on the defaults before any choice, and fails when no chat was made", async () => {
    const panel = new ChatPanelState();
    const create = made();
    await canvasChatCreator({ conversations: { create }, panel })("/lib/notes.md", "Revise Poster");
    expect(create).toHaveBeenCalledWith("/lib/notes.md", "Revise Poster", {});
    await expect(canvasChatCreator({ conversations: { create: made(null) }, panel })("/lib/notes.md", "Revise Poster")).rejects.toThrow(CHAT_UNAVAILABLE);
  });
});
