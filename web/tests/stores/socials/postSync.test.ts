// @vitest-environment node
// The background post sync over a scripted Zernio and a real file lock: what
// a run writes into linked documents, what it leaves alone, and how it waits.
import { describe, expect, it } from "vitest";
import { SocialsFileLock, SocialsGeneration, SocialsPostSync, type SyncedDocument } from "../../../src/stores/socials";
import type { ZernioPost } from "../../../src/model/socials/postRecords";
import type { Resource, SocialPost } from "../../../src/model/documents/types";
import { ZernioApiError } from "../../../src/model/socials/zernioApiError";

const ID = "65f0a1b2c3d4e5f6a7b8c9d0";
const linked = (status: SocialPost["status"] = "publishing"): SocialPost => ({ status, targets: [{ platform: "instagram", accountId: "a" }], postId: ID });

function harness(documents: Record<string, SocialPost>, held: Record<string, unknown> = {}, resources: readonly Resource[] = []) {
  const lists: { answer(posts: ZernioPost[]): void; refuse(error: unknown): void; profileId: string | null; range: unknown }[] = [];
  const log: string[] = [];
  let clock = Date.parse("2026-03-10T12:00:00Z");
  const lock = new SocialsFileLock();
  const generation = new SocialsGeneration();
  const zernio = {
    listPosts: (range: unknown, profileId: string | null) =>
      new Promise<ZernioPost[]>((answer, refuse) => lists.push({ answer, refuse, profileId, range })),
    getPost: async (id: string) => {
      log.push(`get ${id}`);
      const post = held[id];
      if (post instanceof Error) throw post;
      return post as Record<string, unknown>;
    },
    updatePost: async (id: string, body: unknown) => {
      log.push(`put ${id}`);
      updates.push(body as Record<string, unknown>);
      if (refuseUpdate) throw refuseUpdate;
      return { _id: id };
    },
  };
  const updates: Record<string, unknown>[] = [];
  let refuseUpdate: unknown = null;
  // Local files by path: their fingerprints now, and uploads numbered as they are made.
  const files: Record<string, string> = {};
  let uploads = 0;
  const media = {
    fingerprintMedia: async (path: string) => ({ fingerprint: files[path] ?? "fp-1", bytes: 2048 }),
    uploadMedia: async (path: string, uploadId: string) => {
      log.push(`upload ${path}`);
      return { fingerprint: files[path] ?? "fp-1", bytes: 2048, publicUrl: `https://media.zernio.example/${uploadId}` };
    },
  };
  const sync = new SocialsPostSync(zernio, lock, () => clock, media, () => `up-${++uploads}`);
  generation.subscribe(() => sync.reset());
  const saved: [string, SocialPost][] = [];
  const host = {
    documents: (): SyncedDocument[] => Object.entries(documents).map(([path, record]) => ({ path, record })),
    save: async (path: string, record: SocialPost) => {
      log.push(`save ${path}`);
      saved.push([path, record]);
      documents[path] = record;
    },
    source: async (path: string) => {
      log.push(`source ${path}`);
      return { body: "Launch day is here.", fileName: "Launch.md", resources };
    },
  };
  const refuse = (error: unknown) => (refuseUpdate = error);
  return { sync, lock, generation, lists, saved, host, documents, log, updates, files, refuse, tick: (ms: number) => (clock += ms) };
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

const KEY = "7d0f3c1e-2b4a-4c5d-8e6f-000000000001";
const LOST = "Zernio did not confirm whether this post was created.";
const unconfirmed = (patch: Partial<SocialPost> = {}): SocialPost => ({
  status: "failed",
  error: LOST,
  targets: [{ platform: "bluesky", accountId: "b1" }],
  scheduledFor: "2026-03-11T09:00",
  timezone: "UTC",
  requestId: KEY,
  createAttempt: { requestId: KEY, payloadSha256: "ab".repeat(32), attemptedAt: "2026-03-10T11:00:00.000Z", mode: "publishNow" },
  ...patch,
});
const ids = { one: "a".repeat(24), two: "b".repeat(24), draft: "c".repeat(24) };
const sent = (id: string, patch: Record<string, unknown> = {}) => ({ _id: id, status: "published", content: "Launch day is here.", platforms: [{ platform: "bluesky", accountId: "b1" }], ...patch });

describe("recovering a post whose creation Zernio never confirmed", () => {
  it.each([
    { name: "exactly one live post is the request: it is linked", held: { [ids.one]: sent(ids.one), [ids.two]: sent(ids.two, { content: "Another post" }) }, linked: ids.one },
    { name: "no live post is the request: the look is noted", held: { [ids.one]: sent(ids.one, { content: "Another post" }), [ids.two]: sent(ids.two, { platforms: [{ platform: "bluesky", accountId: "b2" }] }) }, linked: null },
    { name: "two live posts are the request: neither is linked", held: { [ids.one]: sent(ids.one), [ids.two]: sent(ids.two) }, linked: null },
    { name: "a post answered under another id is not the one listed", held: { [ids.one]: sent(ids.two), [ids.two]: sent(ids.two, { content: "x" }) }, linked: null },
  ])("$name", async ({ held, linked }) => {
    const h = harness({ "/lost.md": unconfirmed() }, held);
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    // A draft with the same text is no candidate: only posts on their way out or out are fetched.
    h.lists[0]!.answer([sent(ids.one, { status: "publishing" }), sent(ids.two), sent(ids.draft, { status: "draft" }), sent("not-an-id")]);
    await run;
    expect(h.log.filter((line) => line.startsWith("get"))).toEqual([`get ${ids.one}`, `get ${ids.two}`]);
    const [[, record]] = h.saved as [[string, SocialPost]];
    if (linked) {
      expect(record).toEqual({ status: "published", targets: unconfirmed().targets, requestId: KEY, postId: linked, lastSyncedAt: "2026-03-10T12:00:00.000Z" });
    } else {
      expect(record).toEqual({ ...unconfirmed(), recoveryCheckedAt: "2026-03-10T12:00:00.000Z" });
    }
  });

  it.each([
    { name: "a key still being prepared", record: unconfirmed({ requestPrepared: true }) },
    { name: "damaged recovery details", record: unconfirmed({ createAttemptInvalid: true }) },
    { name: "a damaged key", record: unconfirmed({ requestId: "key", createAttempt: { ...unconfirmed().createAttempt!, requestId: "key" } }) },
    { name: "an attempt under another key", record: unconfirmed({ createAttempt: { ...unconfirmed().createAttempt!, requestId: KEY.replace("1", "2") } }) },
    { name: "a scheduled attempt", record: unconfirmed({ createAttempt: { ...unconfirmed().createAttempt!, mode: "schedule" } }) },
    { name: "a cancelled post", record: unconfirmed({ status: "cancelled" }) },
    { name: "a key without an attempt", record: unconfirmed({ createAttempt: undefined }) },
  ])("leaves alone $name, and lists only the calendar's posts", async ({ record }) => {
    const range = { from: "2026-03-01", to: "2026-04-01" };
    const h = harness({ "/lost.md": record }, { [ids.one]: sent(ids.one) });
    const run = h.sync.sync({ profileId: null, range } as never, h.host);
    await settle();
    expect(h.lists.map((l) => l.range)).toEqual([range]);
    h.lists[0]!.answer([sent(ids.one)]);
    await run;
    expect(h.log).toEqual([]);
  });

  it("looks through every post, and through every profile's when one profile is shown", async () => {
    const h = harness({ "/lost.md": unconfirmed() }, { [ids.one]: sent(ids.one) });
    const run = h.sync.sync({ profileId: "p1", range: { from: "2026-03-01", to: "2026-04-01" } } as never, h.host);
    await settle();
    h.lists[0]!.answer([]);
    await settle();
    expect(h.lists.map((l) => [l.profileId, l.range])).toEqual([["p1", null], [null, null]]);
    h.lists[1]!.answer([sent(ids.one)]);
    await run;
    expect(h.sync.state.remote).toEqual([]);
    expect(h.saved[0]![1].postId).toBe(ids.one);
  });

  it("writes nothing over a document that changed while Zernio was asked", async () => {
    const h = harness({ "/lost.md": unconfirmed() });
    h.host.source = async () => {
      h.documents["/lost.md"] = unconfirmed({ error: "edited meanwhile" });
      return { body: "Launch day is here.", fileName: "Launch.md", resources: [] };
    };
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[0]!.answer([]);
    await run;
    expect(h.saved).toEqual([]);
  });
});

describe("the maintenance round", () => {
  it.each([
    { force: false, recoveryBeforeThird: false },
    { force: true, recoveryBeforeThird: true },
  ])("works two documents at a time; a forced sync looks for unconfirmed posts first ($force)", async ({ force, recoveryBeforeThird }) => {
    const h = harness({ "/a.md": linked(), "/b.md": linked(), "/c.md": linked(), "/z.md": unconfirmed() });
    let busy = 0;
    let most = 0;
    const save = h.host.save;
    h.host.save = async (path, record) => {
      h.log.push(`saving ${path}`);
      most = Math.max(most, ++busy);
      await settle();
      busy -= 1;
      await save(path, record);
    };
    const run = h.sync.sync({ ...REQUEST, force }, h.host);
    await settle();
    h.lists[0]!.answer([{ _id: ID, status: "published" }]);
    await run;
    expect(most).toBe(2);
    expect(h.log.indexOf("source /z.md") < h.log.indexOf("saving /c.md")).toBe(recoveryBeforeThird);
  });

  it("stops at a 429 and goes on after the last document it reached once Zernio's wait is over", async () => {
    const h = harness({ "/a.md": unconfirmed(), "/b.md": linked(), "/c.md": linked() }, { [ids.one]: new ZernioApiError(429, "Too many requests.", { retryAfter: 30 }) });
    const first = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[0]!.answer([{ _id: ID, status: "published" }, sent(ids.one)]);
    await first;
    expect(h.sync.state.error).toBe("Too many requests.");
    expect(h.saved.map(([path]) => path)).toEqual(["/b.md"]);
    h.tick(30_000);
    h.log.length = 0;
    const next = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[1]!.answer([{ _id: ID, status: "failed" }]);
    await settle();
    expect(h.log[0]).toBe("save /c.md");
    await next;
  });
});
