import { describe, expect, it } from "vitest";
import type { Conversation } from "../../../src/model/conversations";
import {
  briefText,
  buildPlan,
  DELEGATION_TEXTS,
  MAX_SHARED_BYTES,
  readDelegationPrompt,
  relatedChats,
  withChild,
  type PlanInput,
} from "../../../src/views/aiChat/delegation";

const PARENT_ID = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const ref = (id: string) => ({ id, path: `Conversations/${id}.md` });

function parent(fields: Partial<Conversation> = {}): Conversation {
  return { id: PARENT_ID, title: "Launch", draft: "", archived: false, createdAt: "2025-01-31T09:15:00.000Z", updatedAt: "2025-01-31T09:15:00.000Z", messages: [], ...fields };
}

const input = (fields: Partial<PlanInput> = {}): PlanInput => ({
  parent: parent(),
  parentDocumentId: "doc-2",
  editable: true,
  title: "Delegated: Launch",
  brief: "Draft the press note",
  decisions: "",
  sources: [],
  ...fields,
});

describe("delegation plans", () => {
  it("checks the plan in order and packs it as one prompt", () => {
    const cases: [Partial<PlanInput>, string][] = [
      [{ editable: false }, DELEGATION_TEXTS.parentNotEditable],
      [{ parent: parent({ archived: true }) }, DELEGATION_TEXTS.parentNotEditable],
      [{ title: "   " }, DELEGATION_TEXTS.title],
      [{ title: "x".repeat(121) }, DELEGATION_TEXTS.title],
      [{ brief: "  " }, DELEGATION_TEXTS.brief],
      [{ sources: Array.from({ length: 25 }, (_, i) => ({ path: `/s${i}.md`, title: "s", content: "" })) }, DELEGATION_TEXTS.tooManySources],
      [{ sources: [{ path: "/a.md", title: "a", content: "" }, { path: "/a.md", title: "a", content: "" }] }, DELEGATION_TEXTS.tooManySources],
      [{ sources: [{ path: "/a.md", title: "a", content: "x".repeat(MAX_SHARED_BYTES + 1) }] }, DELEGATION_TEXTS.sourceTooLarge],
      // A source of exactly 48 KiB passes alone, but not inside the prompt.
      [{ sources: [{ path: "/a.md", title: "a", content: "x".repeat(MAX_SHARED_BYTES) }] }, DELEGATION_TEXTS.promptTooLarge],
    ];
    for (const [fields, text] of cases) expect(() => buildPlan(input(fields))).toThrow(text);

    const plan = buildPlan(input({ title: "  Press  ", decisions: "Keep it short", sources: [{ path: "/a.md", title: "Notes", content: "facts" }] }));
    expect(plan).toMatchObject({ title: "Press", parentConversationId: PARENT_ID, parentDocumentId: "doc-2" });
    expect(JSON.parse(plan.prompt)).toMatchObject({
      parent: { conversationId: PARENT_ID, path: `Conversations/${PARENT_ID}.md`, title: "Launch" },
      brief: "Draft the press note",
      decisions: "Keep it short",
      sources: [{ reference: "Notes", content: "facts" }],
    });
    expect(plan.prompt).toContain('\n  "brief"');
  });

  it("reads its prompt back only for the chat's own parent", () => {
    const plan = buildPlan(input({ decisions: "Keep it short", sources: [{ path: "/a.md", title: "Notes", content: "facts" }] }));
    const brief = readDelegationPrompt(plan.prompt, PARENT_ID)!;
    expect(briefText(brief)).toBe("Brief\n\nDraft the press note\n\nDecisions\n\nKeep it short\n\nSource · Notes\n\nfacts");
    expect(readDelegationPrompt(plan.prompt, idOf(1))).toBeNull();
    expect(readDelegationPrompt("just a message", PARENT_ID)).toBeNull();
    expect(readDelegationPrompt(plan.prompt, undefined)).toBeNull();
  });

  it("links children up to one hundred and keeps a malformed list untouched", () => {
    const full = Array.from({ length: 100 }, (_, i) => ref(idOf(i + 1)));
    expect(() => withChild(parent({ delegatedChildren: full }), ref(idOf(101)))).toThrow(DELEGATION_TEXTS.tooManyChildren);
    expect(withChild(parent({ delegatedChildren: full }), ref(idOf(7)))).toBe(full);
    expect(withChild(parent(), ref(idOf(1)))).toEqual([ref(idOf(1))]);
    expect(() => withChild(parent(), ref(PARENT_ID))).toThrow(DELEGATION_TEXTS.selfDelegation);
    for (const malformed of [{ id: idOf(1) }, [{ id: idOf(1), path: "elsewhere.md" }], [ref(idOf(1)), ref(idOf(1))]])
      expect(() => withChild(parent({ delegatedChildren: malformed }), ref(idOf(2)))).toThrow(DELEGATION_TEXTS.linksMalformed);
  });

  it("offers the parent and the first hundred valid, distinct children", () => {
    const children = [ref(idOf(1)), ref(idOf(1)), { id: "nope", path: "Conversations/nope.md" }, ref(PARENT_ID), ...Array.from({ length: 120 }, (_, i) => ref(idOf(i + 2)))];
    const related = relatedChats(parent({ delegation: { parent: ref(idOf(500)) }, delegatedChildren: children }));
    expect(related.parent).toEqual(ref(idOf(500)));
    expect(related.children).toHaveLength(100);
    expect(related.children[0]).toEqual(ref(idOf(1)));
    expect(new Set(related.children.map((c) => c.id)).size).toBe(100);
    expect(relatedChats(parent({ delegation: { parent: ref(PARENT_ID) } })).parent).toBeNull();
  });
});
