// @vitest-environment node
// The background post sync over a scripted Zernio and a real file lock: what
// a run writes into linked documents, what it leaves alone, and how it waits.
import { describe, expect, it } from "vitest";
import { SocialsFileLock, SocialsGeneration, SocialsPostSync, type SyncedDocument } from "../../../src/stores/socials";
import type { ZernioPost } from "../../../src/model/socials/postRecords";
import type { SocialPost } from "../../../src/model/documents/types";
import { ZernioApiError } from "../../../src/model/socials/zernioApiError";

const ID = "65f0a1b2c3d4e5f6a7b8c9d0";
const linked = (status: SocialPost["status"] = "publishing"): SocialPost => ({ status, targets: [{ platform: "instagram", accountId: "a" }], postId: ID });

function harness(documents: Record<string, SocialPost>) {
  const lists: { answer(posts: ZernioPost[]): void; refuse(error: unknown): void; profileId: string | null }[] = [];
  let clock = Date.parse("2026-03-10T12:00:00Z");
  const lock = new SocialsFileLock();
  const generation = new SocialsGeneration();
  const zernio = {
    listPosts: (_range: unknown, profileId: string | null) =>
      new Promise<ZernioPost[]>((answer, refuse) => lists.push({ answer, refuse, profileId })),
  };
  const sync = new SocialsPostSync(zernio, lock, () => clock);
  generation.subscribe(() => sync.reset());
  const saved: [string, SocialPost][] = [];
  const host = {
    documents: (): SyncedDocument[] => Object.entries(documents).map(([path, record]) => ({ path, record })),
    save: async (path: string, record: SocialPost) => {
      saved.push([path, record]);
      documents[path] = record;
    },
  };
  return { sync, lock, generation, lists, saved, host, documents, tick: (ms: number) => (clock += ms) };
}
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};
const REQUEST = { profileId: null, range: null };

describe("the background post sync", () => {
  it("writes Zernio's status into the linked document and lists the posts; unlinked and unchanged documents are not written", async () => {
    const h = harness({ "/a.md": linked(), "/b.md": { status: "draft", targets: [] }, "/c.md": { ...linked("published"), postId: "0".repeat(24) } });
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    expect(h.sync.state.running).toBe(true);
    h.lists[0]!.answer([
      { _id: ID, status: "published", publishedAt: "2026-03-10T11:00:00Z", platforms: [{ platform: "instagram", platformPostUrl: "https://instagram.com/p/1" }] },
      { _id: "0".repeat(24), status: "published" },
    ]);
    await run;
    expect(h.saved).toEqual([
      ["/a.md", { ...linked("published"), publishedAt: "2026-03-10T11:00:00.000Z", platformUrls: { instagram: "https://instagram.com/p/1" }, lastSyncedAt: "2026-03-10T12:00:00.000Z" }],
    ]);
    expect(h.sync.state).toMatchObject({ running: false, error: null, remote: [{ _id: ID }, { _id: "0".repeat(24) }] });
  });

  it("leaves a document the user acts on, or acted on since the run began, for the next run", async () => {
    const h = harness({ "/busy.md": linked(), "/touched.md": linked() });
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    const release = h.lock.acquire("/busy.md", "user");
    h.lock.acquire("/touched.md", "user")();
    h.lists[0]!.answer([{ _id: ID, status: "failed", error: "Token expired" }]);
    await run;
    release();
    expect(h.saved).toEqual([]);
    // The next run finds both free and unchanged since it began.
    const next = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[1]!.answer([{ _id: ID, status: "failed", error: "Token expired" }]);
    await next;
    expect(h.saved.map(([path, record]) => [path, record.status, record.error])).toEqual([
      ["/busy.md", "failed", "Token expired"],
      ["/touched.md", "failed", "Token expired"],
    ]);
  });

  it("runs a request made meanwhile once, after the running one, with its own profile", async () => {
    const h = harness({});
    const first = h.sync.sync(REQUEST, h.host);
    void h.sync.sync({ ...REQUEST, profileId: "p1" }, h.host);
    void h.sync.sync({ ...REQUEST, profileId: "p2" }, h.host);
    await settle();
    expect(h.lists).toHaveLength(1);
    h.lists[0]!.answer([]);
    await settle();
    expect(h.lists.map((l) => l.profileId)).toEqual([null, "p2"]);
    h.lists[1]!.answer([]);
    await first;
  });

  it("after a 429 asks nothing until Zernio's wait is over", async () => {
    const h = harness({});
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[0]!.refuse(new ZernioApiError(429, "Too many requests.", { retryAfter: 30 }));
    await run;
    expect(h.sync.state.error).toBe("Too many requests.");
    h.tick(29_000);
    await h.sync.sync(REQUEST, h.host);
    expect(h.lists).toHaveLength(1);
    h.tick(1_000);
    void h.sync.sync(REQUEST, h.host);
    await settle();
    expect(h.lists).toHaveLength(2);
  });

  it("drops what a run brings back after the Socials state was reset", async () => {
    const h = harness({ "/a.md": linked() });
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.generation.reset();
    h.lists[0]!.answer([{ _id: ID, status: "published" }]);
    await run;
    expect(h.saved).toEqual([]);
    expect(h.sync.state).toEqual({ remote: [], running: false, error: null });
  });
});
