// @vitest-environment node
// Handing a saved creation to AI chat, over fakes of the chat and the store.
import { describe, expect, it, vi } from "vitest";
import { reviseCreation, reviseRequest, type ReviseDeps } from "../../../src/app/canvas/reviseCreation";
import type { DesignHandle } from "../../../src/stores/canvas";
import { DESIGN_ID, htmlDesign } from "../../model/canvas/fixtures";

const OWNER = "/lib/notes.md";
const SOURCE_CHAT = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
const OWN_CHAT = "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee";
const NEW_CHAT = "ffffffff-ffff-4fff-8fff-ffffffffffff";

const handle = (over: Partial<DesignHandle["design"]> = {}): DesignHandle => ({
  ownerPath: OWNER, path: `/lib/notes/Designs/${DESIGN_ID}.md`, documentId: "d1", ownerDocumentId: "o1", version: "d1:4", design: htmlDesign(over),
});

function deps(opened = true) {
  const calls: string[] = [];
  const fake: ReviseDeps = {
    createConversation: vi.fn(async (_, title) => (calls.push(`create ${title}`), NEW_CHAT)),
    save: vi.fn(async (_, input) => (calls.push(`save ${input.conversationId} at ${input.expectedVersion}`), handle())),
    openConversation: vi.fn(async (_, id) => (calls.push(`open ${id}`), opened)),
    addToDraft: vi.fn((_, text) => void calls.push(`draft ${text}`)),
  };
  return { fake, calls };
}

const request = reviseRequest("Poster", DESIGN_ID);

describe("revising a saved creation with AI", () => {
  it.each([
    ["the chat its AI source names", { aiSource: { ownerPath: OWNER, conversationPath: "/c.md", conversationId: SOURCE_CHAT, messageId: "m", title: "t" } as never, conversationId: OWN_CHAT }, SOURCE_CHAT],
    ["its own chat", { conversationId: OWN_CHAT }, OWN_CHAT],
  ])("opens %s and asks for the change there", async (_, over, chat) => {
    const { fake, calls } = deps();
    await reviseCreation(handle(over), fake);
    expect(calls).toEqual([`open ${chat}`, `draft ${request}`]);
  });

  it("makes a chat for a creation without one and remembers it in the creation at its version", async () => {
    const { fake, calls } = deps();
    await reviseCreation(handle(), fake);
    expect(calls).toEqual(["create Revise Poster", `save ${NEW_CHAT} at d1:4`, `open ${NEW_CHAT}`, `draft ${request}`]);
    expect(request).toBe(
      `Revise the saved creation “Poster” in Canvas (ID ${DESIGN_ID}). Read its current definition and selected source documents using velmar_read_design and velmar_read_design_sources before proposing changes. Save the revision with the expected version.\n\nRequested change: `,
    );
  });

  it("leaves the draft alone when another navigation won", async () => {
    const { fake, calls } = deps(false);
    await reviseCreation(handle({ conversationId: OWN_CHAT }), fake);
    expect(calls).toEqual([`open ${OWN_CHAT}`]);
  });
});
