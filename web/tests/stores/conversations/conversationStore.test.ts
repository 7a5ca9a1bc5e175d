// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { documentCodec } from "../../../src/model/documents";
import { parseConversation, serializeConversation } from "../../../src/model/conversations";
import { DocumentStore } from "../../../src/stores/documentStore";
import {
  ConversationConflictError,
  ConversationStore,
  conversationTexts,
  type ConversationRef,
} from "../../../src/stores/conversations";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { memoryConversationStorage } from "./memoryStorage";

const OWNER = "/lib/notes.md";
const FOLDER = "/lib/notes/Conversations";
const AT = new Date("2025-01-31T09:15:00.000Z");

let files: MemoryFiles;
let documents: DocumentStore;
let conversations: ConversationStore;
let directoryCalls: { ownerPath: string; create: boolean }[];
let ids: string[];

/** The native listing, over the memory files. */
const memoryStorage = () => memoryConversationStorage(files, directoryCalls);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(AT);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  files = new MemoryFiles();
  directoryCalls = [];
  ids = ["0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c", "9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f", "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d"];
  let next = 0;
  documents = new DocumentStore(files, documentCodec, { idFactory: () => `doc-${++next}` });
  conversations = new ConversationStore(documents, memoryStorage(), { now: () => new Date(), newId: () => ids.shift()! });
  files.put(OWNER, "---\ntitle: Notes\n---\n# Notes\n");
});
afterEach(() => vi.useRealTimers());

function refOf(handle: { ownerDocumentId: string; documentId: string }): ConversationRef {
  return { ownerDocumentId: handle.ownerDocumentId, documentId: handle.documentId };
}

describe("conversation store", () => {
  it("creates a conversation file and records it in the owner's index", async () => {
    const handle = await conversations.create(OWNER, "Plans", { provider: "anthropic", model: "m" });
    const path = `${FOLDER}/0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c.md`;
    expect(handle).toMatchObject({ path, readonly: false, conversation: { title: "Plans", provider: "anthropic", messages: [] } });
    expect(Object.isFrozen(handle.conversation)).toBe(true);
    expect(directoryCalls.at(-1)).toEqual({ ownerPath: OWNER, create: true });
    expect(parseConversation(files.text(path)!)).toMatchObject({ readonly: false, conversation: { id: handle.conversation!.id } });
    expect(files.text(OWNER)).toContain("conversations:");
    expect(files.text(OWNER)).toContain("path: Conversations/0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c.md");

    const listed = await conversations.list(OWNER);
    expect(listed).toEqual([{ id: handle.conversation!.id, path, title: "Plans", archived: false, readonly: false }]);
  });

  it("adds a reply, keeps extra front matter keys and refuses a changed id", async () => {
    const handle = await conversations.create(OWNER);
    const ref = refOf(handle);
    const path = handle.path;
    // Another key in the conversation's front matter, added by hand.
    const withExtra = files.text(path)!.replace("---\n#", "tags: [kept]\n---\n#");
    files.put(path, withExtra);
    await documents.load(path, "refresh-if-clean");
    vi.setSystemTime(new Date("2025-02-01T00:00:00.000Z"));
    const updated = await conversations.update(ref, (c) => {
      c.messages.push({ id: "m1", role: "user", createdAt: c.updatedAt, status: "completed", content: "a --> b <!-- c" });
    });
    expect(updated.conversation?.messages.map((m) => m.content)).toEqual(["a --> b <!-- c"]);
    expect(updated.conversation?.updatedAt).toBe("2025-02-01T00:00:00.000Z");
    expect(files.text(path)).toContain("tags: [kept]\n");
    await expect(conversations.update(ref, (c) => ({ ...c, id: ids[0]! }))).rejects.toThrow(conversationTexts.ID_CHANGED);
  });

  it("opens a hand-edited file read-only and refuses to save it", async () => {
    const handle = await conversations.create(OWNER);
    const ref = refOf(handle);
    await conversations.update(ref, (c) => {
      c.messages.push({ id: "m1", role: "user", createdAt: c.createdAt, content: "hi" });
    });
    files.put(handle.path, files.text(handle.path)!.replace("## user \u2014", "## user -"));
    await documents.load(handle.path, "refresh-if-clean");
    expect(conversations.current(ref)).toMatchObject({ readonly: true, error: expect.stringContaining("hand edits") });
    await expect(conversations.update(ref, (c) => void (c.title = "x"))).rejects.toThrow("hand edits");
  });

  it("a lookup of the contents gives the conversation, or fails with why it cannot", async () => {
    const handle = await conversations.create(OWNER, "Plan");
    const ref = refOf(handle);
    expect(conversations.conversation(ref)).toBe(conversations.current(ref).conversation);
    files.put(handle.path, files.text(handle.path)!.replace("velmarConversation: {version: 1", "velmarConversation: {version: 7"));
    await documents.load(handle.path, "refresh-if-clean");
    expect(() => conversations.conversation(ref)).toThrow("This conversation uses a newer or unsupported format. The original file is preserved.");
    // The handle stays for what reads it only to show it: its path and its reason.
    expect(conversations.current(ref)).toMatchObject({ path: handle.path, readonly: true, conversation: null });
    expect(() => conversations.conversation({ ...ref, documentId: "gone" })).toThrow(conversationTexts.CONVERSATION_NOT_LOADED);
  });

  it("lists files missing from the index as recoverable and indexes them on open", async () => {
    const id = "9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f";
    const text = serializeConversation({ id, title: "Found", draft: "", archived: true, createdAt: AT.toISOString(), updatedAt: AT.toISOString(), messages: [] });
    files.put(`${FOLDER}/${id}.md`, text);
    const listed = await conversations.list(OWNER);
    expect(listed).toEqual([{ id, path: `${FOLDER}/${id}.md`, title: "Found", archived: true, readonly: false, recoverable: true }]);
    await conversations.open(OWNER, id);
    expect(files.text(OWNER)).toContain(`path: Conversations/${id}.md`);
    expect((await conversations.list(OWNER))[0]).not.toHaveProperty("recoverable");
  });

  it("marks an indexed file that is gone as missing", async () => {
    const handle = await conversations.create(OWNER);
    files.files.delete(handle.path);
    const [entry] = await conversations.list(OWNER);
    expect(entry).toMatchObject({ missing: true, readonly: true, error: conversationTexts.FILE_MISSING_FROM_FOLDER });
  });

  it.each([
    ["a plain-text owner", "/lib/notes.txt", "plain", conversationTexts.NOT_MARKDOWN_OWNER],
    ["a conversation as owner", `${FOLDER}/x.md`, "---\nvelmarConversation: {version: 1, id: x}\n---\n", conversationTexts.CONVERSATION_OWNS_CONVERSATION],
    ["a malformed owner front matter", "/lib/broken.md", "---\n: : [\n---\nbody", conversationTexts.OWNER_FRONT_MATTER_BROKEN],
    ["a malformed owner index", "/lib/index.md", "---\nconversations: 7\n---\nbody", conversationTexts.OWNER_INDEX_MALFORMED],
  ])("refuses %s", async (_why, path, text, error) => {
    files.put(path, text);
    await expect(conversations.create(path)).rejects.toThrow(error);
  });

  it("saves a draft at the latest 1.5 s after the first keystroke", async () => {
    const ref = refOf(await conversations.create(OWNER));
    const path = conversations.current(ref).path;
    const writesBefore = files.writes(path).length;
    const saves: Promise<void>[] = [];
    for (let i = 1; i <= 20; i += 1) {
      saves.push(conversations.queueDraft(ref, "x".repeat(i)));
      await vi.advanceTimersByTimeAsync(100);
      if (i === 14) expect(files.writes(path).length).toBe(writesBefore);
    }
    // The first batch was written at 1,500 ms; the rest waits for a pause.
    expect(files.writes(path).length).toBe(writesBefore + 1);
    expect(parseConversation(files.text(path)!)).toMatchObject({ conversation: { draft: "x".repeat(15) } });
    await vi.advanceTimersByTimeAsync(350);
    await Promise.all(saves);
    expect(parseConversation(files.text(path)!)).toMatchObject({ conversation: { draft: "x".repeat(20) } });
  });

  it("keeps a draft whose save failed and saves it with the next flush", async () => {
    const ref = refOf(await conversations.create(OWNER));
    const path = conversations.current(ref).path;
    files.failures.set(`write ${path}`, new Error("disk full"));
    const saved = conversations.queueDraft(ref, "typed");
    const failure = saved.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(350);
    expect(await failure).toMatchObject({ message: "disk full" });
    expect(conversations.draftPending(ref.documentId)).toBe(true);
    files.failures.clear();
    await conversations.flushDrafts(ref.documentId);
    expect(parseConversation(files.text(path)!)).toMatchObject({ conversation: { draft: "typed" } });
    expect(conversations.draftPending(ref.documentId)).toBe(false);
  });

  it("keeps the local version as a conflict copy when the file changed on disk", async () => {
    const handle = await conversations.create(OWNER);
    const ref = refOf(handle);
    const outside = files.text(handle.path)!.replace('"title":"New chat"', '"title":"Outside"');
    files.put(handle.path, outside);
    const failure = await conversations.update(ref, (c) => void (c.title = "Mine")).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ConversationConflictError);
    const copy = (failure as ConversationConflictError).recoveryPath;
    expect(copy).toMatch(/\(Velmar conflict .*\)\.md$/);
    expect(parseConversation(files.text(copy)!)).toMatchObject({ conversation: { title: "Mine" } });
    expect(files.text(handle.path)).toBe(outside);
  });

  it("refuses a reply that would outgrow the file", async () => {
    const ref = refOf(await conversations.create(OWNER));
    const conversation = structuredClone(conversations.current(ref).conversation!);
    conversation.messages.push({ id: "m", role: "assistant", createdAt: AT.toISOString(), content: "x".repeat(3_137_536) });
    expect(() => conversations.assertReplyCapacity(ref, conversation)).toThrow(conversationTexts.REPLY_TOO_LARGE);
  });

  it("refuses a 101st conversation", async () => {
    const index = Array.from({ length: 100 }, (_, i) => `  - id: ${i.toString(16).padStart(8, "0")}-0000-4000-8000-000000000000\n    path: Conversations/${i.toString(16).padStart(8, "0")}-0000-4000-8000-000000000000.md\n`);
    files.put(OWNER, `---\nconversations:\n${index.join("")}---\n# Notes\n`);
    await expect(conversations.create(OWNER)).rejects.toThrow(conversationTexts.TOO_MANY_CONVERSATIONS);
  });
});

describe("native conversation storage", () => {
  it("asks conversation_directory and maps its answer and its errors", async () => {
    const { NativeClient } = await import("../../../src/platform/native");
    const { nativeConversationStorage } = await import("../../../src/stores/conversations");
    const client = new NativeClient();
    const invoke = vi.spyOn(client, "invoke");
    invoke.mockResolvedValueOnce({ directory: "/lib/notes", paths: ["/lib/notes/Conversations/a.md"], revisions: { "/lib/notes/Conversations/a.md": "t" } });
    const storage = nativeConversationStorage(client);
    expect(await storage.directory(OWNER, true)).toEqual({
      directory: "/lib/notes",
      paths: ["/lib/notes/Conversations/a.md"],
      revisions: { "/lib/notes/Conversations/a.md": "t" },
    });
    expect(invoke).toHaveBeenCalledWith("conversation_directory", { ownerPath: OWNER, create: true });
    invoke.mockRejectedValueOnce({ code: "invalid_argument", message: "Resources require a saved Markdown document" });
    await expect(storage.directory("/lib/a.txt", false)).rejects.toThrow("Resources require a saved Markdown document");
  });
});
