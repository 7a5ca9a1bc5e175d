import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import { ConversationStore, type ConversationRef } from "../../../src/stores/conversations";
import { delegate, SavedChildError } from "../../../src/views/aiChat/delegate";
import { buildPlan, DELEGATION_TEXTS } from "../../../src/views/aiChat/delegation";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { memoryConversationStorage } from "../../stores/conversations/memoryStorage";

const OWNER = "/lib/notes.md";
const CHOICE = { provider: "anthropic" as const, model: "m", effort: "auto" as const };
let files: MemoryFiles;
let conversations: ConversationStore;
let enqueued: unknown[];
let parentRef: ConversationRef;

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  let next = 0;
  let uuid = 0;
  const documents = new DocumentStore(files, documentCodec, { idFactory: () => `doc-${++next}` });
  conversations = new ConversationStore(documents, memoryConversationStorage(files), { newId: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, "0")}` });
  enqueued = [];
  const parent = await conversations.create(OWNER, "Launch", { draft: "Draft the press note" });
  parentRef = { ownerDocumentId: parent.ownerDocumentId, documentId: parent.documentId };
});
afterEach(() => vi.restoreAllMocks());

const deps = () => ({ conversations, runs: { enqueue: async (request: unknown) => (enqueued.push(request), { requestId: "r", completion: Promise.resolve() }) } });
const planFor = () => {
  const parent = conversations.current(parentRef).conversation!;
  return buildPlan({ parent, parentDocumentId: parentRef.documentId, editable: true, title: "Child", brief: "Draft the press note", decisions: "", sources: [] });
};

describe("delegating a chat", () => {
  it("saves the child with its brief, links it from the parent and queues its first message", async () => {
    const plan = planFor();
    const child = await delegate(deps(), parentRef, plan, CHOICE);
    const saved = conversations.current(child).conversation!;
    const parent = conversations.current(parentRef).conversation!;
    expect(saved).toMatchObject({ title: "Child", delegation: { version: 1, parent: { id: parent.id, path: `Conversations/${parent.id}.md` }, brief: "Draft the press note", sources: [] } });
    expect(parent.delegatedChildren).toEqual([{ id: saved.id, path: `Conversations/${saved.id}.md` }]);
    expect(enqueued).toEqual([{ ref: child, provider: "anthropic", model: "m", text: plan.prompt, effort: "auto" }]);
  });

  it("refuses a parent that changed since the review, before creating anything", async () => {
    const plan = planFor();
    await conversations.updateNow(parentRef, (c) => void (c.title = "Renamed"));
    await expect(delegate(deps(), parentRef, plan, CHOICE)).rejects.toThrow(DELEGATION_TEXTS.contextChanged);
    await conversations.updateNow(parentRef, (c) => void (c.archived = true));
    await expect(delegate(deps(), parentRef, plan, CHOICE)).rejects.toThrow(DELEGATION_TEXTS.parentChanged);
    expect((await conversations.list(OWNER)).map((e) => e.title)).toEqual(["Renamed"]);
  });

  it("keeps the child openable when the parent link cannot be saved, and sends nothing", async () => {
    await conversations.updateNow(parentRef, (c) => void (c.delegatedChildren = "not a list"));
    const failure = await delegate(deps(), parentRef, planFor(), CHOICE).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(SavedChildError);
    expect((failure as Error).message).toMatch(/^The child conversation is saved at \/lib\/notes\/Conversations\/.*\.md, but its parent link could not be saved\./);
    expect(conversations.current((failure as SavedChildError).child).conversation?.title).toBe("Child");
    expect(conversations.current(parentRef).conversation?.delegatedChildren).toBe("not a list");
    expect(enqueued).toEqual([]);
  });

  it("keeps the saved and linked child openable when its first message cannot be queued", async () => {
    const refusing = { conversations, runs: { enqueue: async () => Promise.reject(new Error("The run queue is full.")) } };
    const failure = await delegate(refusing, parentRef, planFor(), CHOICE).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(SavedChildError);
    expect((failure as Error).message).toBe("The run queue is full.");
    const child = conversations.current((failure as SavedChildError).child).conversation!;
    expect(child.draft).toBe(planFor().prompt);
    expect(conversations.current(parentRef).conversation?.delegatedChildren).toEqual([{ id: child.id, path: `Conversations/${child.id}.md` }]);
  });
});
