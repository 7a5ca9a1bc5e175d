// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";

import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import { ConversationStore, type ConversationRef } from "../../../src/stores/conversations";
import { aiReplySaver, savedReplyText, type ReplySaverWorkspace, type ReplyToSave } from "../../../src/stores/aiReplies";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { memoryConversationStorage } from "../conversations/memoryStorage";

const OWNER = "/lib/notes.md";
const CONVERSATION_ID = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
const CONVERSATION = `/lib/notes/Conversations/${CONVERSATION_ID}.md`;
let files: MemoryFiles;
let documents: DocumentStore;
let conversations: ConversationStore;
let ref: ConversationRef;
let ids: string[];

/** The owner's reads and changes, straight over the document store. */
function storeWorkspace(): ReplySaverWorkspace {
  const snapshot = (id: string) => {
    const doc = documents.get(id)!;
    return { path: doc.path, body: doc.body, version: `${id}:${doc.localVersion}`, metadata: doc.metadata };
  };
  return {
    readDocument: async (path) => snapshot(await documents.load(path, "refresh-if-clean")),
    async mutateDocument(path, version, change) {
      const id = await documents.load(path, "cache-first");
      if (snapshot(id).version !== version) throw new Error("version conflict");
      documents.updateMetadataIfChanged(id, change(snapshot(id)).metadata);
      await documents.flush(id);
      return snapshot(id);
    },
  };
}

async function withReply(title: string, content: string, status: "completed" | "pending" = "completed"): Promise<ReplyToSave> {
  await conversations.update(ref, (c) => {
    c.title = title;
    c.messages.push({ id: "reply-1", role: "assistant", createdAt: c.createdAt, status, content });
  });
  return {
    source: { ownerPath: OWNER, conversationPath: CONVERSATION, conversationId: CONVERSATION_ID, messageId: "reply-1", title, ownerDocumentId: ref.ownerDocumentId, documentId: ref.documentId },
    content,
    status,
  };
}

beforeEach(async () => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  documents = new DocumentStore(files, documentCodec);
  conversations = new ConversationStore(documents, memoryConversationStorage(files), { newId: () => CONVERSATION_ID });
  const handle = await conversations.create(OWNER);
  ref = { ownerDocumentId: handle.ownerDocumentId, documentId: handle.documentId };
  ids = ["11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222"];
});

const saver = () => aiReplySaver(storeWorkspace(), { repository: documents, now: () => Date.UTC(2026, 0, 2), idFactory: () => ids.shift()! });
const ownerMetadata = () => documents.get(ref.ownerDocumentId)!.metadata;

describe("saving AI replies into documents", () => {
  it("writes the source link and record, escaping the title", () => {
    const source = { version: 1 as const, ownerPath: "notes.md", conversationPath: "notes/Conversations/c 1.md", conversationId: CONVERSATION_ID, messageId: "r]1", title: "Plan [a]\n\nb" };
    expect(savedReplyText("Answer", source)).toBe(
      "Answer\n\nSource: [Plan \\[a\\] b · reply r\\]1](notes/Conversations/c%201.md#r%5D1)\n\n" +
        `<!-- velmar-ai-source/v1 {"version":1,"ownerPath":"notes.md","conversationPath":"notes/Conversations/c 1.md","conversationId":"${CONVERSATION_ID}","messageId":"r]1","title":"Plan [a]\\n\\nb"} -->`,
    );
    expect(savedReplyText("x", { ...source, title: "<b>" })).toContain('"title":"\\u003cb\\u003e"');
  });

  it("saves a note, a task, and a resource with the note it points to", async () => {
    const reply = await withReply("Plans", "Do the thing");
    const note = await saver().save("note", reply);
    expect(note).toMatchObject({ kind: "note", ownerPath: OWNER, source: { ownerPath: "notes.md", conversationPath: `notes/Conversations/${CONVERSATION_ID}.md` } });
    expect(ownerMetadata().notes.at(-1)).toMatchObject({ id: note.id, content: "", aiSource: note.source });
    expect(ownerMetadata().notes.at(-1)!.title).toMatch(/^Do the thing\n\nSource: \[Plans · reply reply-1\]/);

    ids = ["33333333-3333-4333-8333-333333333333"];
    const task = await saver().save("task", reply);
    expect(ownerMetadata().tasks.at(-1)).toMatchObject({ id: task.id, completed: false });

    ids = ["44444444-4444-4444-8444-444444444444", "55555555-5555-4555-8555-555555555555"];
    const resource = await saver().save("resource", reply);
    const saved = ownerMetadata().resources.at(-1)!;
    expect(saved).toMatchObject({ id: resource.id, type: "file", title: "Plans", url: CONVERSATION, noteId: "44444444-4444-4444-8444-444444444444" });
    expect(ownerMetadata().notes.some((n) => n.id === saved.noteId)).toBe(true);
    expect(files.text(OWNER)).toContain("velmar-ai-source/v1");
  });

  it("refuses replies it cannot prove unchanged, leaving the owner as it was", async () => {
    const reply = await withReply("Plans", "Done");
    const before = files.text(OWNER);
    const cases: [string, ReplyToSave, string][] = [
      ["a relative owner", { ...reply, source: { ...reply.source, ownerPath: "notes.md" } }, "Choose a saved reply from a document-owned conversation."],
      ["a blank reply", { ...reply, content: " " }, "This reply has no text to save."],
      ["a streaming reply", { ...reply, status: "pending" }, "Wait until this reply stops changing before saving it."],
      ["changed text", { ...reply, content: "Other" }, "The source reply changed. Reopen its conversation and select the current reply before saving."],
      [
        "another owner",
        { ...reply, source: { ...reply.source, ownerPath: "/lib/other.md", ownerDocumentId: undefined } },
        "The source conversation no longer belongs to this document. Reopen it before saving.",
      ],
    ];
    files.put("/lib/other.md", "# Other\n");
    for (const [, given, message] of cases) await expect(saver().save("note", given), message).rejects.toThrow(message);
    await expect(saver().save("design", reply)).rejects.toThrow("Saving a design artifact is unavailable in this workspace.");
    expect(files.text(OWNER)).toBe(before);
  });

  it("refuses an owner that is itself a conversation, by its marker", async () => {
    const reply = await withReply("Plans", "Done");
    files.put(OWNER, files.text(OWNER)!.replace("---\n", "---\nvelmarConversation: {version: 1, id: 9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f}\n"));
    const before = files.text(OWNER);
    await expect(saver().save("note", reply)).rejects.toMatchObject({
      code: "source_owner_changed",
      message: "A conversation cannot receive another conversation's saved results.",
    });
    expect(files.text(OWNER)).toBe(before);
  });

  it("checks the reply again inside the write, so one edited in between is not saved", async () => {
    const reply = await withReply("Plans", "Done");
    const before = files.text(OWNER);
    const base = storeWorkspace();
    const racing: ReplySaverWorkspace = {
      ...base,
      async mutateDocument(path, version, change) {
        await conversations.update(ref, (c) => void (c.messages[0]!.content = "Edited"));
        return base.mutateDocument(path, version, change);
      },
    };
    const save = aiReplySaver(racing, { repository: documents, idFactory: () => ids.shift()! }).save("task", reply);
    await expect(save).rejects.toMatchObject({ code: "source_changed" });
    expect(files.text(OWNER)).toBe(before);
  });

  it("refuses a design whose conversation left the owner's index before the design is written", async () => {
    const reply = await withReply("Plans", "Done");
    const written: string[] = [];
    const workspace: ReplySaverWorkspace = {
      ...storeWorkspace(),
      async createDesignArtifact(input, recheck) {
        documents.updateMetadata(ref.ownerDocumentId, (metadata) => ({ ...metadata, conversations: [] }));
        await documents.flush(ref.ownerDocumentId);
        recheck();
        written.push(input.title);
        return { id: "11111111-1111-4111-8111-111111111111", path: "/lib/notes/design.md" };
      },
    };
    await expect(aiReplySaver(workspace, { repository: documents }).save("design", reply)).rejects.toMatchObject({
      code: "source_owner_changed",
      message: "The source conversation no longer belongs to this document. Reopen it before saving.",
    });
    expect(written).toEqual([]);
  });
});
