// The panel over real stores on memory files: archiving with its undo
// notice, references added to the draft, and the closing animation.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import { ConversationStore, type ConversationRef } from "../../../src/stores/conversations";
import { ChatRunManager, type ChatRunPort } from "../../../src/stores/chatRuns";
import type { RunRequest } from "../../../src/stores/chatRuns/port";
import type { CodingWorkspacePort } from "../../../src/views/aiChat/coding/codingWorkspace";
import { AiChatPanel, CLOSE_ANIMATION_MS, type AiChatPanelProps } from "../../../src/views/aiChat/AiChatPanel";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { memoryConversationStorage } from "../../stores/conversations/memoryStorage";

// The dictation controls' owner key is what enables "Dictate".
const dictation = vi.hoisted(() => ({ ownerKey: null as string | null, onText: null as ((text: string) => void) | null }));
vi.mock("../../../src/ui/voice", () => ({
  DictationControls: ({ ownerKey, onText }: { ownerKey: string; onText(text: string): void }) => {
    dictation.ownerKey = ownerKey;
    dictation.onText = onText;
    return <span className="dictation-stand-in" />;
  },
}));

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OWNER = "/lib/notes.md";
let files: MemoryFiles;
let documents: DocumentStore;
let conversations: ConversationStore;
let runs: ChatRunManager;
let host: HTMLDivElement;
let root: Root;
let ref: ConversationRef;

const port: ChatRunPort = {
  status: async () => ({ supported: true, providers: [{ provider: "openai", installed: true }] }),
  run: () => new Promise(() => undefined),
  cancel: async () => null,
  login: async () => null,
  automationStatus: async () => ({ enabled: true, ready: true, epoch: 1 }),
  setAutomationEnabled: async () => ({ enabled: true, ready: true, epoch: 1 }),
  onAutomationStatus: async () => () => undefined,
  onRunEvent: async () => () => undefined,
};

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  let uuid = 0;
  documents = new DocumentStore(files, documentCodec);
  conversations = new ConversationStore(documents, memoryConversationStorage(files), { newId: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, "0")}` });
  runs = new ChatRunManager({ port, conversations });
  const created = await conversations.create(OWNER, "Launch", { draft: "first line" });
  ref = { ownerDocumentId: created.ownerDocumentId, documentId: created.documentId };
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const props = (extra: Partial<AiChatPanelProps> = {}): AiChatPanelProps => ({ open: true, onClose: () => undefined, ownerPath: OWNER, conversations, runs, ...extra });

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function render(extra: Partial<AiChatPanelProps> = {}): Promise<void> {
  await act(async () => root.render(<AiChatPanel {...props(extra)} />));
  await settle();
}

async function press(label: string): Promise<void> {
  const button = [...host.querySelectorAll("button")].find((b) => b.textContent === label);
  if (!button) throw new Error(`no button ${label} in ${host.textContent}`);
  await act(async () => button.click());
  await settle();
}

const archived = () => conversations.current(ref).conversation!.archived;
const composer = () => host.querySelector<HTMLTextAreaElement>(".ai-chat-composer textarea")!;
const type = async (text: string) => {
  const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
  await act(async () => {
    setValue.call(composer(), text);
    composer().dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
};
const alertText = () => host.querySelector('[role="alert"]')?.textContent ?? null;

// A store whose new chats' folders wait until `release`, so that a test can
// act while a chat is being made.
function gatedConversations(): { gated: ConversationStore; release: () => void } {
  let release = () => undefined as void;
  const held = new Promise<void>((resolve) => (release = resolve));
  const storage = memoryConversationStorage(files);
  const gated = new ConversationStore(documents, { ...storage, directory: async (path, create) => (create && (await held), storage.directory(path, create)) });
  return { gated, release };
}

describe("the AI chat panel", () => {
  it("archives a chat with an undo notice, and refuses an undo once the state changed elsewhere", async () => {
    await render();
    await press("Chat options");
    await press("Archive");
    expect(archived()).toBe(true);
    expect(host.querySelector(".ai-chat-undo")?.textContent).toContain("Conversation archived");
    await press("Undo");
    expect(archived()).toBe(false);
    expect(host.querySelector(".ai-chat-undo")).toBeNull();

    await press("Chat options");
    await press("Archive");
    await act(async () => void (await conversations.updateNow(ref, (c) => void (c.archived = false))));
    await press("Undo");
    expect(alertText()).toBe("The conversation's archive state could not be restored.");
    expect(archived()).toBe(false);
  });

  it("adds a reference to the draft after a blank line, unless it would pass the message limit", async () => {
    await render({ draftRequest: { ownerPath: OWNER, text: "See [[Plan]]", nonce: 1 } });
    expect(composer().value).toBe("first line\n\nSee [[Plan]]");
    expect(document.activeElement).toBe(composer());

    await render({ draftRequest: { ownerPath: OWNER, text: "x".repeat(32_000 - composer().value.length - 1), nonce: 2 } });
    expect(alertText()).toBe("This reference would exceed the message limit. Shorten your draft to add it.");
    expect(composer().value).toBe("first line\n\nSee [[Plan]]");
    // A nonce is handled once.
    await render({ draftRequest: { ownerPath: OWNER, text: "again", nonce: 2 } });
    expect(composer().value).toBe("first line\n\nSee [[Plan]]");
  });

  it("keeps an owner with an unsent draft loaded until the draft is cleared", async () => {
    const other = "/lib/other.md";
    files.put(other, "# Other\n");
    await documents.load(other);
    await render({ ownerPath: other, repository: documents });
    await type("an idea");
    documents.pruneCleanCache([], 0, 0);
    expect(documents.findIdByPath(other)).toBeDefined();
    await type("");
    documents.pruneCleanCache([], 0, 0);
    expect(documents.findIdByPath(other)).toBeUndefined();
  });

  it("offers dictation in a chat that has no message yet, and none without a document", async () => {
    const other = "/lib/other.md";
    files.put(other, "# Other\n");
    await render({ ownerPath: other });
    expect(dictation.ownerKey).not.toBe("");
    await press("New chat");
    expect(await conversations.list(other)).toHaveLength(1);
    expect(dictation.ownerKey).not.toBe("");
    await render({ ownerPath: null });
    expect(dictation.ownerKey).toBe("");
  });

  it("offers no dictation while a new chat is being made, then the new chat's own", async () => {
    const other = "/lib/other.md";
    files.put(other, "# Other\n");
    const { gated, release } = gatedConversations();
    await render({ ownerPath: other, conversations: gated });
    expect(dictation.ownerKey).toMatch(/^draft:/);
    // The chat's folder is not there yet: a dictation started now would be
    // ended by the new chat's key before its words arrive.
    await press("New chat");
    expect(dictation.ownerKey).toBe("");
    release();
    await settle();
    const [made] = await gated.list(other);
    expect(made).toBeDefined();
    expect(dictation.ownerKey).toBe((await gated.open(other, made!.id)).documentId);
  });

  it("adds dictated text to the draft on a new line", async () => {
    await render();
    expect(composer().value).toBe("first line");
    await act(async () => dictation.onText!("spoken words"));
    await settle();
    expect(composer().value).toBe("first line\nspoken words");
  });

  it("says why a missing conversation cannot be opened", async () => {
    const gone = await conversations.create(OWNER, "Gone");
    files.files.delete(gone.path);
    await render();
    const select = host.querySelector<HTMLSelectElement>(".ai-chat-conversations select")!;
    expect(select.textContent).toContain(`${gone.conversation!.id} · Missing`);
    await act(async () => {
      select.value = gone.conversation!.id;
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(alertText()).toMatch(/missing/i);
    expect(select.value).not.toBe(gone.conversation!.id);
  });

  it("attaches no image of a batch that would pass four", async () => {
    const importImage = vi.fn(async (_owner: string, id: string) => id);
    await render({ images: { importImage, readThumbnail: async () => ({ mimeType: "image/png", data: "" }) } });
    const input = host.querySelector<HTMLInputElement>(".ai-chat-composer input[type=file]")!;
    const files = Array.from({ length: 5 }, (_, i) => new File([new Uint8Array(4)], `p${i}.png`, { type: "image/png" }));
    Object.defineProperty(input, "files", { value: files, configurable: true });
    await act(async () => void input.dispatchEvent(new Event("change", { bubbles: true })));
    await settle();
    expect(alertText()).toBe("Attach up to four images per message.");
    expect(importImage).not.toHaveBeenCalled();
    expect(host.querySelector(".ai-chat-attachments")).toBeNull();
  });

  it("hands a reply to the host to save, shows the outcome, and asks the host to open its source chat", async () => {
    await act(async () =>
      void (await conversations.updateNow(ref, (c) => void c.messages.push({ id: "r1", role: "assistant", createdAt: c.createdAt, status: "completed", content: "Ship on Friday." }))),
    );
    const onSaveResult = vi.fn<NonNullable<AiChatPanelProps["onSaveResult"]>>(async (kind, selection) => ({
      kind, ownerPath: OWNER, id: "d1", source: { ...selection.source, version: 1 as const }, path: "/lib/notes/Designs/d1.md",
    }));
    const onOpenSource = vi.fn();
    await render({ onSaveResult, onOpenSource });
    const titles = [...host.querySelectorAll(".ai-chat-save-as button")].map((b) => b.getAttribute("title"));
    expect(titles.slice(0, 4)).toEqual(["Save this reply as a note on notes.md", "Save this reply as a task on notes.md", "Save this reply as a resource on notes.md", "Save this reply in Canvas on notes.md"]);
    await press("Canvas");
    const conversationId = conversations.current(ref).conversation!.id;
    const source = { ownerPath: OWNER, conversationPath: `/lib/notes/Conversations/${conversationId}.md`, conversationId, messageId: "r1", title: "Launch" };
    expect(onSaveResult).toHaveBeenCalledWith("design", { source: expect.objectContaining(source), content: "Ship on Friday.", status: "completed" });
    expect(host.querySelector(".ai-chat-save-result")?.textContent).toBe("Creation saved to notes.md · d1.md.");

    onSaveResult.mockRejectedValueOnce(new Error("Wait until this reply stops changing before saving it."));
    await press("Note");
    expect(host.querySelector(".ai-chat-save-result")?.textContent).toBe("Wait until this reply stops changing before saving it.");

    await press("Source chat");
    expect(onOpenSource).toHaveBeenCalledWith(expect.objectContaining(source));

    // Without a host that saves, a reply offers no saving.
    await render({ onOpenSource });
    expect(host.textContent).not.toContain("Save as");
  });

  it("stays mounted and inert for its closing animation", async () => {
    await render();
    vi.useFakeTimers();
    await act(async () => root.render(<AiChatPanel {...props({ open: false })} />));
    const panel = host.querySelector<HTMLElement>(".ai-chat-panel");
    expect(panel?.className).toContain("ai-chat-panel--closing");
    expect(panel?.hasAttribute("inert")).toBe(true);
    await act(async () => void vi.advanceTimersByTime(CLOSE_ANIMATION_MS));
    expect(host.querySelector(".ai-chat-panel")).toBeNull();
  });

  // Which line the composer's hint shows when the chat cannot take a message yet.
  it.each([
    ["the provider is not installed, though the owner has chats", { installed: false, open: "none" }, "Finish setup above to start chatting"],
    ["the open chat is archived", { installed: true, open: "archived" }, "Choose New chat to begin"],
  ] as const)("says how to begin when %s", async (_, { installed, open }, hint) => {
    const gated = new ChatRunManager({ port: { ...port, status: async () => ({ supported: true, providers: [{ provider: "openai", installed }] }) }, conversations });
    await act(async () => void (await conversations.updateNow(ref, (c) => void (c.archived = true))));
    const id = conversations.current(ref).conversation!.id;
    await render({ runs: gated, ...(open === "archived" ? { conversationRequest: { ownerPath: OWNER, id, nonce: 7 } } : {}) });
    expect(host.querySelector(".ai-chat-hint")?.textContent).toBe(hint);
  });

  it("sends nothing when the document changed while the message's chat was being made", async () => {
    const other = "/lib/other.md";
    files.put(other, "# Other\n");
    const { gated, release } = gatedConversations();
    const enqueue = vi.spyOn(runs, "enqueue");
    await render({ ownerPath: other, conversations: gated });
    await type("Plan the launch");
    await press("Send");
    await render({ ownerPath: OWNER, conversations: gated });
    release();
    await settle();
    expect(enqueue).not.toHaveBeenCalled();
    expect(alertText()).toBe("The selected document changed. Open its conversation before sending.");
  });

  it("lists the composer's tools in order: effort, images, then the voice controls", async () => {
    await render({ images: { importImage: async (_owner, id) => id, readThumbnail: async () => ({ mimeType: "image/png", data: "" }) } });
    const tools = [...host.querySelector(".ai-chat-tools")!.children].map((e) => e.getAttribute("aria-label") ?? e.className);
    expect(tools.slice(0, 4)).toEqual(["Reasoning effort", "ai-chat-attach", "Image files", "dictation-stand-in"]);
  });

  it("names the owner's file for the runs of other chats", async () => {
    const other = "/lib/other.md";
    files.put(other, "# Other\n");
    const elsewhere = await conversations.create(other, "Elsewhere", { draft: "" });
    await render();
    await act(async () => void (await runs.enqueue({ ref: { ownerDocumentId: elsewhere.ownerDocumentId, documentId: elsewhere.documentId }, provider: "openai", model: "", text: "Go", effort: "auto", images: [] })));
    await settle();
    expect(host.querySelector(".ai-chat-open-job")?.textContent).toBe("Elsewhere · other.md");
  });

  it("keeps a provider chosen while the owner's chats load over the provider of the chat the load opens", async () => {
    // A store of its own: the panel remembers choices by chat id for the session.
    const store = new ConversationStore(documents, memoryConversationStorage(files), { newId: () => "00000000-0000-4000-8000-00000000c0de" });
    const owner = "/lib/plans.md";
    files.put(owner, "# Plans\n");
    const made = await store.create(owner, "Roadmap", { provider: "openai" });
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const list = store.list.bind(store);
    vi.spyOn(store, "list").mockImplementationOnce(async (path) => (await held, list(path)));
    const both = new ChatRunManager({
      port: { ...port, status: async () => ({ supported: true, providers: [{ provider: "openai", installed: true }, { provider: "anthropic", installed: true }] }) },
      conversations: store,
    });
    await render({ ownerPath: owner, conversations: store, runs: both });
    await press("Codex");
    const select = host.querySelector<HTMLSelectElement>(".ai-chat-provider-settings select")!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")!.set!.call(select, "anthropic");
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    release();
    await settle();
    expect(host.querySelector(".ai-chat-conversations select")?.textContent).toContain("Roadmap");
    expect(host.querySelector(".ai-chat-connection")?.textContent).toBe("Claude");
    expect(store.current({ ownerDocumentId: made.ownerDocumentId, documentId: made.documentId }).conversation!.provider).toBe("anthropic");
  });

  it("binds a chat to its coding copy: Codex runs with the token, and the profile holds while a run is active", async () => {
    const token = "0123456789abcdef0123456789abcdef";
    const live = { token, projectPath: "/src/app", workspacePath: "/cfg/x/project", needsSelection: false, fileCount: 2, excludedCount: 0, check: null, preview: null };
    const requests: RunRequest[] = [];
    const held = new ChatRunManager({ port: { ...port, run: (request) => (requests.push(request), new Promise(() => undefined)) }, conversations });
    const workspace: CodingWorkspacePort = {
      status: vi.fn(async (_owner, t) => (t ? live : null)),
      select: vi.fn(async () => live),
      check: vi.fn(), preview: vi.fn(), review: vi.fn(), apply: vi.fn(),
      stop: vi.fn(async () => true),
    };
    await render({ runs: held, codingWorkspace: workspace });
    await press("Chat options");
    await press("Coding workspace");
    await press("Select project folder");
    await press("Use Codex coding profile");
    expect(host.querySelector(".ai-chat-coding")).toBeNull();
    expect(host.textContent).toContain("Codex coding profile · isolated project copy · review before Apply");

    await type("Fix the build");
    await press("Send");
    expect(requests.at(-1)).toMatchObject({ provider: "openai", model: null, effort: "auto", profile: "coding", projectToken: token });

    // While the run is active the profile cannot change; stopping the workspace stops the run too.
    await press("Chat options");
    await press("Coding workspace");
    expect(workspace.status).toHaveBeenLastCalledWith(expect.objectContaining({ documentId: ref.documentId }), token);
    const button = (label: string) => [...host.querySelectorAll<HTMLButtonElement>(".ai-chat-coding button")].find((b) => b.textContent === label)!;
    expect(button("Use document assistant").disabled).toBe(true);
    expect(button("Use Codex coding profile").disabled).toBe(true);
    const cancel = vi.spyOn(held, "stop");
    await press("Stop workspace work");
    expect(cancel).toHaveBeenCalled();
    expect(workspace.stop).toHaveBeenCalledWith(expect.anything(), token);
  });

  it("says where chat works when this build cannot run the agents", async () => {
    const unsupported = new ChatRunManager({ port: { ...port, status: async () => ({ supported: false, providers: [] }) }, conversations });
    await render({ runs: unsupported });
    expect(host.querySelector(".ai-chat-status-line")?.textContent).toBe("AI chat is available in the desktop app.");
    expect(host.querySelector(".ai-chat-connection")?.textContent).toBe("Codex · Desktop app only");
  });
});
