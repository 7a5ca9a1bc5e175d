// @vitest-environment node
// A reply saved as a Canvas creation, through the reply saver over real
// stores on memory files: the design file, the owner's resource, and a reply
// that changes while the folder is being made.
import { beforeEach, describe, expect, it } from "vitest";

import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import { ConversationStore, type ConversationRef } from "../../../src/stores/conversations";
import { aiReplySaver, type ReplyToSave, type SaverDocument } from "../../../src/stores/aiReplies";
import { designArtifactCreator, designFromReply, MAX_DESIGNS } from "../../../src/stores/canvas";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { memoryConversationStorage } from "../conversations/memoryStorage";

const OWNER = "/lib/notes.md";
const CONVERSATION_ID = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
const DESIGN_ID = "11111111-1111-4111-8111-111111111111";
const DESIGN = `/lib/notes/Designs/${DESIGN_ID}.md`;
const AT = Date.UTC(2026, 0, 2);
let files: MemoryFiles;
let documents: DocumentStore;
let conversations: ConversationStore;
let ref: ConversationRef;
let folders: string[];
let beforeCreate: () => Promise<void>;

const snapshot = (id: string): SaverDocument => {
  const doc = documents.get(id)!;
  return { path: doc.path, body: doc.body, version: `${id}:${doc.localVersion}`, metadata: doc.metadata };
};
const owner = {
  readDocument: async (path: string) => snapshot(await documents.load(path, "refresh-if-clean")),
  async mutateDocument(path: string, version: string, change: (doc: SaverDocument) => { metadata: SaverDocument["metadata"] }) {
    const id = await documents.load(path, "cache-first");
    if (snapshot(id).version !== version) throw new Error("version conflict");
    documents.updateMetadataIfChanged(id, change(snapshot(id)).metadata);
    await documents.flush(id);
    return snapshot(id);
  },
};

function saver() {
  let ids = [DESIGN_ID, "22222222-2222-4222-8222-222222222222"];
  const createDesignArtifact = designArtifactCreator(
    {
      ...owner,
      ensureDirectory: async (path) => {
        folders.push(path);
        await beforeCreate();
      },
      createExclusive: async (path, contents) => void (await files.createExclusive(path, contents)),
    },
    { now: () => AT, newId: () => ids.shift()! },
  );
  return aiReplySaver({ ...owner, createDesignArtifact }, { repository: documents });
}

async function withReply(content: string): Promise<ReplyToSave> {
  await conversations.update(ref, (c) => {
    c.title = "Launch <page>";
    c.messages.push({ id: "reply-1", role: "assistant", createdAt: c.createdAt, status: "completed", content });
  });
  const source = { ownerPath: OWNER, conversationPath: `/lib/notes/Conversations/${CONVERSATION_ID}.md`, conversationId: CONVERSATION_ID, messageId: "reply-1", title: "Launch <page>" };
  return { source: { ...source, ownerDocumentId: ref.ownerDocumentId, documentId: ref.documentId }, content, status: "completed" };
}

const resources = () => documents.get(ref.ownerDocumentId)!.metadata.resources;

beforeEach(async () => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  documents = new DocumentStore(files, documentCodec);
  conversations = new ConversationStore(documents, memoryConversationStorage(files), { newId: () => CONVERSATION_ID });
  const handle = await conversations.create(OWNER);
  ref = { ownerDocumentId: handle.ownerDocumentId, documentId: handle.documentId };
  folders = [];
  beforeCreate = async () => undefined;
});

describe("a reply saved as a Canvas creation", () => {
  it.each([
    ["the first fenced HTML and CSS", "Here:\n```html\n<h1>Hi</h1>\n```\n```css\nh1{color:red}\n```\n```html\n<p>no</p>\n```", { html: "<h1>Hi</h1>", css: "h1{color:red}" }],
    ["HTML without CSS", "```HTML\n<p>x</p>\n```", { html: "<p>x</p>", css: "" }],
    ["plain text, escaped in a pre", "a < b & \"c\"", { html: "<article><pre>a &lt; b &amp; &quot;c&quot;</pre></article>", css: expect.stringContaining("pre{white-space:pre-wrap") }],
  ])("takes %s from the reply", (_, reply, page) => {
    expect(designFromReply(reply)).toEqual(page);
  });

  it("writes the design file in the companion's Designs folder and lists it among the owner's resources", async () => {
    const reply = await withReply("```html\n<b>bold</b>\n```");
    const saved = await saver().save("design", reply);
    expect(saved).toMatchObject({ kind: "design", ownerPath: OWNER, id: DESIGN_ID, path: DESIGN });
    expect(folders).toEqual(["/lib/notes/Designs"]);

    const text = files.files.get(DESIGN)!.text;
    expect(text.startsWith(`---\nvelmarDesign: {version: 1, id: ${DESIGN_ID}}\n---\n`)).toBe(true);
    const body = text.slice(text.indexOf("# Design"));
    expect(body.slice(0, 32)).toBe("# Design\n\n<!-- velmar-design/v1\n");
    expect(body.endsWith("\n-->\n")).toBe(true);
    // Angle brackets never close the comment early.
    expect(body.slice(32, -5)).not.toMatch(/[<>]/);
    const record = JSON.parse(body.slice(32, -5));
    expect(record).toMatchObject({
      version: 1, id: DESIGN_ID, title: "Launch <page>", html: "<b>bold</b>", css: "", sourcePaths: [OWNER], conversationId: CONVERSATION_ID,
      aiSource: saved.source, createdAt: new Date(AT).toISOString(),
    });

    expect(resources()).toHaveLength(1);
    expect(resources()[0]).toMatchObject({ type: "file", url: DESIGN, title: "Launch <page>", aiSource: saved.source });
    // The owner on disk lists it too.
    expect(files.files.get(OWNER)!.text).toContain(DESIGN);
  });

  it("makes nothing when the reply changes while the folder is being made", async () => {
    const reply = await withReply("Ship it.");
    beforeCreate = () => conversations.update(ref, (c) => void (c.messages[0]!.content = "Wait.")).then(() => undefined);
    await expect(saver().save("design", reply)).rejects.toMatchObject({ code: "source_changed" });
    expect(files.files.has(DESIGN)).toBe(false);
    expect(resources()).toEqual([]);
  });

  it("refuses a folder it cannot make, and an owner that already lists the most designs", async () => {
    const reply = await withReply("Ship it.");
    beforeCreate = async () => Promise.reject(new Error("denied"));
    await expect(saver().save("design", reply)).rejects.toThrow("The managed design folder is unavailable.");

    const full = Array.from({ length: MAX_DESIGNS }, (_, i) => ({
      id: `r${i}`, type: "file" as const, title: "d", url: `/lib/notes/Designs/${String(i).padStart(8, "0")}-0000-4000-8000-000000000000.md`, createdAt: new Date(AT),
    }));
    documents.updateMetadataIfChanged(ref.ownerDocumentId, { ...documents.get(ref.ownerDocumentId)!.metadata, resources: full });
    await documents.flush(ref.ownerDocumentId);
    beforeCreate = async () => undefined;
    await expect(saver().save("design", reply)).rejects.toThrow(`This document has ${MAX_DESIGNS} designs. Choose another owner.`);
    expect(files.files.has(DESIGN)).toBe(false);
  });
});
