import { describe, expect, it } from "vitest";
import { serializeConversation, type Conversation, type ConversationMessage } from "../../../src/model/conversations";
import type { ChatJob } from "../../../src/stores/chatRuns";
import { filterEntries, followChanges, moreToRead, overviewEntry, overviewOwners, rowLine, withActiveRuns, type OverviewEntry } from "../../../src/views/aiChat/overview";

const ID = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
const OWNER = "/lib/Plan.md";
const PATH = `/lib/Plan/Conversations/${ID}.md`;
const DOC = { path: OWNER, projectIds: ["p1"] };
const listed = { id: ID, path: PATH, title: "Launch", archived: false, readonly: false };
const AT = "2025-01-31T09:15:00.000Z";

function message(role: "user" | "assistant", content: string, status: ConversationMessage["status"] = "completed"): ConversationMessage {
  return { id: `${role}-${content.length}`, role, content, createdAt: AT, status };
}

function text(messages: ConversationMessage[], fields: Partial<Conversation> = {}): string {
  return serializeConversation({ id: ID, title: "Launch", draft: "", archived: false, createdAt: AT, updatedAt: AT, messages, ...fields });
}

const all = (entries: OverviewEntry[]) => withActiveRuns(entries, []);

describe("the conversations overview", () => {
  it("reads owners once and never a conversation file as an owner", () => {
    const docs = [OWNER, OWNER, PATH, "/lib/a.txt", "/lib/B.MARKDOWN"].map((path) => ({ path }));
    expect(overviewOwners(docs).map((d) => d.path)).toEqual([OWNER, "/lib/B.MARKDOWN"]);
  });

  it("takes the state from the last message, a pending one without a run counting as interrupted", () => {
    expect(overviewEntry(DOC, listed, undefined)).toMatchObject({ state: "empty", ownerName: "Plan", key: `${OWNER}\u0000${ID}` });
    expect(overviewEntry(DOC, { ...listed, missing: true }, undefined).state).toBe("missing");
    const pending = overviewEntry(DOC, listed, text([message("user", "hi"), message("assistant", "half", "pending")], { provider: "anthropic" }));
    expect(pending).toMatchObject({ state: "interrupted", excerpt: "half", provider: "anthropic" });
    expect(rowLine(pending)).toBe("Plan · Interrupted · Anthropic (Claude)");

    const job = { state: "running", provider: "openai", createdAt: Date.parse(AT) + 1, owner: { ownerPath: OWNER, conversationId: ID } } as unknown as ChatJob;
    expect(withActiveRuns([pending], [job])[0]).toMatchObject({ state: "running", provider: "openai" });
    expect(overviewEntry(DOC, { ...listed, id: "9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f" }, text([]))).toMatchObject({ state: "readonly", error: "The conversation identity changed." });
  });

  it("finds a chat by its last reply only, newest first, at most 200 rows", () => {
    const entry = overviewEntry(DOC, listed, text([message("user", "earlier words"), message("assistant", "the   final\nanswer")]));
    expect(entry.excerpt).toBe("the final answer");
    const filter = { search: "final", archive: "active" as const, state: "" as const };
    expect(filterEntries(all([entry]), filter).rows).toHaveLength(1);
    expect(filterEntries(all([entry]), { ...filter, search: "earlier" }).rows).toHaveLength(0);
    expect(filterEntries(all([{ ...entry, archived: true }]), filter).rows).toHaveLength(0);

    const many = Array.from({ length: 250 }, (_, i) => ({ ...entry, key: `k${i}`, updatedAt: new Date(Date.parse(AT) + i * 1000).toISOString() }));
    const { rows, more } = filterEntries(all(many), { ...filter, search: "" });
    expect(rows).toHaveLength(200);
    expect(more).toBe(true);
    expect(rows[0]!.key).toBe("k249");
  });
});

describe("the overview's filters", () => {
  const entry = (path: string, provider: OverviewEntry["provider"], projectIds: string[], name?: string) =>
    overviewEntry({ path, projectIds, ...(name ? { name } : {}) }, { ...listed, path: `${path.replace(/\.md$/, "")}/Conversations/${ID}.md` }, text([message("assistant", "done")], provider ? { provider } : {}));
  const entries = all([entry(OWNER, "openai", ["p1"]), entry("/lib/Other.md", "gemini", ["p1", "p2"], "Renamed"), entry("/lib/Loose.md", undefined, [])]);
  const none = { search: "", archive: "active" as const, state: "" as const };
  const owners = (filter: Partial<Parameters<typeof filterEntries>[1]>) => filterEntries(entries, { ...none, ...filter }).rows.map((r) => r.ownerName).sort();

  it.each([
    [{}, ["Loose", "Plan", "Renamed"]],
    [{ owner: "/lib/Other.md" }, ["Renamed"]],
    [{ project: "p1" }, ["Plan", "Renamed"]],
    [{ project: "p2" }, ["Renamed"]],
    [{ provider: "openai" as const }, ["Plan"]],
    [{ project: "p1", provider: "gemini" as const }, ["Renamed"]],
    [{ project: "missing" }, []],
  ])("%j lists %j", (filter, names) => {
    expect(owners(filter)).toEqual(names);
  });
});

describe("the overview following the document store", () => {
  const base = { ...overviewEntry(DOC, listed, text([message("assistant", "first")])), ownerDocumentId: "o1", documentId: "c1" };
  const follow = (changed: string[], docs: Record<string, { path: string; localVersion: number; text: string }>, versions = new Map([["o1", 1]])) =>
    followChanges([base], new Set(changed), (id) => docs[id], versions);

  it("takes a renamed owner's new path, name and key without a new scan", () => {
    const { entries, rescan } = follow(["o1"], { o1: { path: "/lib/Launch plan.md", localVersion: 1, text: "" } });
    expect(entries[0]).toMatchObject({ ownerPath: "/lib/Launch plan.md", ownerName: "Launch plan", key: `/lib/Launch plan.md\u0000${ID}`, excerpt: "first" });
    expect(rescan).toBe(false);
  });

  it("asks for a new scan when an owner's text changed, and reads a changed chat again", () => {
    expect(follow(["o1"], { o1: { path: OWNER, localVersion: 2, text: "" } }).rescan).toBe(true);
    const { entries, rescan } = follow(["c1"], { c1: { path: PATH, localVersion: 5, text: text([message("assistant", "second", "failed")]) } });
    expect(entries[0]).toMatchObject({ excerpt: "second", state: "failed", key: base.key, documentId: "c1", ownerDocumentId: "o1" });
    expect(rescan).toBe(false);
    expect(follow(["other"], {}).entries[0]).toBe(base);
  });
});

describe("reading more owners", () => {
  it.each([
    [100, 250, 0, true],
    [250, 250, 0, false],
    // At most 10,000 owners are ever read: more of them leave nothing to ask for.
    [10_000, 10_050, 0, false],
    [9_900, 10_050, 0, true],
    [300, 400, 10_000, false],
  ])("after %i of %i owners with %i entries, more can be read: %s", (scanned, total, entries, more) => {
    expect(moreToRead({ scanned, total, entries: { length: entries } as readonly unknown[] })).toBe(more);
  });
});
