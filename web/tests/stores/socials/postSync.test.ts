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
  // What the frame holds of each document besides its record, when a test gives it.
  const inputs: Record<string, SyncedDocument["input"]> = {};
  const host = {
    documents: (): SyncedDocument[] => Object.entries(documents).map(([path, record]) => ({ path, record, ...(inputs[path] ? { input: inputs[path] } : {}) })),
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
  return { sync, lock, generation, lists, saved, host, documents, inputs, log, updates, files, refuse, tick: (ms: number) => (clock += ms) };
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

  it.each([
    ["the same profile and range: its answer still counts", REQUEST, true],
    ["another profile: its answer is dropped", { ...REQUEST, profileId: "p1" }, false],
    ["another range: its answer is dropped", { ...REQUEST, range: { from: "2026-03-01", to: "2026-04-01" } }, false],
  ])("a run asked for while one runs, for %s", async (_, request, kept) => {
    const h = harness({ "/a.md": linked() });
    const first = h.sync.sync(REQUEST, h.host);
    await settle();
    void h.sync.sync(request, h.host);
    h.lists[0]!.answer([{ _id: ID, status: "failed", error: "Token expired" }]);
    await settle();
    expect(h.saved.map(([, record]) => record.status)).toEqual(kept ? ["failed"] : []);
    // The run asked for goes next either way, and its own answer is taken.
    h.lists[1]!.answer([{ _id: ID, status: "published" }]);
    await first;
    expect(h.saved.map(([, record]) => record.status)).toEqual(kept ? ["failed", "published"] : ["published"]);
    expect(h.sync.state.remote).toEqual([{ _id: ID, status: "published" }]);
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
// The upload's own address is what makes a live post recognisably the one the request made.
const PHOTO: Resource = { id: "r-photo", createdAt: new Date("2026-03-01T00:00:00Z"), type: "file", title: "photo.png", url: "/home/ada/photo.png" };
const PHOTO_URL = "https://media.zernio.example/up-photo";
const unconfirmed = (patch: Partial<SocialPost> = {}): SocialPost => ({
  status: "failed",
  error: LOST,
  targets: [{ platform: "bluesky", accountId: "b1" }],
  scheduledFor: "2026-03-11T09:00",
  timezone: "UTC",
  requestId: KEY,
  createAttempt: { requestId: KEY, payloadSha256: "ab".repeat(32), attemptedAt: "2026-03-10T11:00:00.000Z", mode: "publishNow" },
  media: [{ resourceId: PHOTO.id, url: PHOTO_URL, fingerprint: "fp-1", uploadedAt: "2026-03-10T10:59:00.000Z", bytes: 2048 }],
  ...patch,
});
const ids = { one: "a".repeat(24), two: "b".repeat(24), draft: "c".repeat(24) };
const sent = (id: string, patch: Record<string, unknown> = {}) => ({
  _id: id, status: "published", content: "Launch day is here.", platforms: [{ platform: "bluesky", accountId: "b1" }], mediaItems: [{ type: "image", url: PHOTO_URL }], ...patch,
});

describe("recovering a post whose creation Zernio never confirmed", () => {
  it.each([
    { name: "exactly one live post is the request: it is linked", held: { [ids.one]: sent(ids.one), [ids.two]: sent(ids.two, { content: "Another post" }) }, linked: ids.one },
    { name: "no live post is the request: the look is noted", held: { [ids.one]: sent(ids.one, { content: "Another post" }), [ids.two]: sent(ids.two, { platforms: [{ platform: "bluesky", accountId: "b2" }] }) }, linked: null },
    { name: "two live posts are the request: neither is linked", held: { [ids.one]: sent(ids.one), [ids.two]: sent(ids.two) }, linked: null },
    { name: "a post answered under another id is not the one listed", held: { [ids.one]: sent(ids.two), [ids.two]: sent(ids.two, { content: "x" }) }, linked: null },
  ])("$name", async ({ held, linked }) => {
    const h = harness({ "/lost.md": unconfirmed() }, held, [PHOTO]);
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    // A draft with the same text is no candidate: only posts on their way out or out are fetched.
    h.lists[0]!.answer([sent(ids.one, { status: "publishing" }), sent(ids.two), sent(ids.draft, { status: "draft" }), sent("not-an-id")]);
    await run;
    expect(h.log.filter((line) => line.startsWith("get"))).toEqual([`get ${ids.one}`, `get ${ids.two}`]);
    const [[, record]] = h.saved as [[string, SocialPost]];
    if (linked) {
      expect(record).toEqual({ status: "published", targets: unconfirmed().targets, requestId: KEY, media: unconfirmed().media, postId: linked, lastSyncedAt: "2026-03-10T12:00:00.000Z" });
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
    { name: "an attempt without uploads, whose text alone could match a post made by hand", record: unconfirmed({ media: undefined }) },
  ])("leaves alone $name, and lists only the calendar's posts", async ({ record }) => {
    const range = { from: "2026-03-01", to: "2026-04-01" };
    const h = harness({ "/lost.md": record }, { [ids.one]: sent(ids.one) }, [PHOTO]);
    const run = h.sync.sync({ profileId: null, range } as never, h.host);
    await settle();
    expect(h.lists.map((l) => l.range)).toEqual([range]);
    h.lists[0]!.answer([sent(ids.one)]);
    await run;
    expect(h.log).toEqual([]);
  });

  it("looks through every post, and through every profile's when one profile is shown", async () => {
    const h = harness({ "/lost.md": unconfirmed() }, { [ids.one]: sent(ids.one) }, [PHOTO]);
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

describe("a document changed since the run began", () => {
  const input = { name: "Launch.md", body: "Launch day is here.", resources: [] as Resource[] };
  const IMAGE: Resource = { id: "r-img", createdAt: new Date("2026-03-01T00:00:00Z"), type: "file", title: "cover.png", url: "/home/ada/cover.png" };
  it.each([
    ["its text", () => ({ ...input, body: "Launch day is tomorrow." }), (r: SocialPost) => r],
    ["its Resources", () => ({ ...input, resources: [IMAGE] }), (r: SocialPost) => r],
    ["its name", () => ({ ...input, name: "Launch 2.md" }), (r: SocialPost) => r],
    ["its accounts", () => input, (r: SocialPost) => ({ ...r, targets: [{ platform: "bluesky", accountId: "b9" }] })],
    ["its chosen video", () => input, (r: SocialPost) => ({ ...r, videoResourceId: "r-vid" })],
  ])("is left alone when %s changed, and maintained by the next run", async (_, changeInput, changeRecord) => {
    const h = harness({ "/a.md": linked() });
    h.inputs["/a.md"] = input;
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.inputs["/a.md"] = changeInput();
    h.documents["/a.md"] = changeRecord(h.documents["/a.md"]!);
    h.lists[0]!.answer([{ _id: ID, status: "published" }]);
    await run;
    expect(h.saved).toEqual([]);
    const next = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[1]!.answer([{ _id: ID, status: "published" }]);
    await next;
    expect(h.saved.map(([path, record]) => [path, record.status])).toEqual([["/a.md", "published"]]);
  });
});

// Zernio keeps uploads for seven days: a post that has not gone out yet gets fresh ones.
const VIDEO: Resource = { id: "r-vid", createdAt: new Date("2026-03-01T00:00:00Z"), type: "file", title: "clip.mp4", url: "/home/ada/clip.mp4" };
const THUMB: Resource = { id: "r-img", createdAt: new Date("2026-03-01T00:00:00Z"), type: "file", title: "cover.png", url: "/home/ada/cover.png" };
const NOW_ISO = "2026-03-10T12:00:00.000Z";
const uploaded = (resourceId: string, daysAgo: number, url = `https://media.zernio.example/old-${resourceId}`) =>
  ({ resourceId, url, fingerprint: "fp-1", uploadedAt: new Date(Date.parse(NOW_ISO) - daysAgo * 86_400_000).toISOString(), bytes: 2048 });
const scheduled = (patch: Partial<SocialPost> = {}): SocialPost => ({
  status: "scheduled", targets: [{ platform: "instagram", accountId: "a" }], postId: ID, scheduledFor: "2026-03-14T09:00", timezone: "UTC",
  media: [uploaded("r-vid", 6.5), uploaded("r-img", 1)], ...patch,
});

describe("refreshing the media of a linked post", () => {
  it.each([
    { name: "uploads still fresh: nothing is sent", record: scheduled({ media: [uploaded("r-vid", 5), uploaded("r-img", 1)] }), uploads: [] as string[] },
    { name: "an upload close to expiry is sent again", record: scheduled(), uploads: ["/home/ada/clip.mp4"] },
    { name: "a changed file is sent again", record: scheduled({ media: [uploaded("r-vid", 1), uploaded("r-img", 1)] }), changed: "/home/ada/cover.png", uploads: ["/home/ada/cover.png"] },
    { name: "a draft's uploads too", record: scheduled({ status: "draft" }), uploads: ["/home/ada/clip.mp4"] },
    { name: "a draft Zernio now holds on a schedule, after its status is taken", record: scheduled({ status: "draft" }), remote: "scheduled", uploads: ["/home/ada/clip.mp4"] },
    { name: "a post already going out is left as it is", record: scheduled({ status: "publishing" }), uploads: [] },
    { name: "a failed post is left as it is", record: scheduled({ status: "failed" }), uploads: [] },
  ] as { name: string; record: SocialPost; changed?: string; remote?: string; uploads: string[] }[])("$name", async ({ record, changed, remote, uploads }) => {
    const h = harness({ "/a.md": record }, {}, [VIDEO, THUMB]);
    if (changed) h.files[changed] = "fp-2";
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[0]!.answer(remote ? [{ _id: ID, status: remote }] : []);
    await run;
    expect(h.sync.state.error).toBeNull();
    expect(h.log.filter((l) => l.startsWith("upload"))).toEqual(uploads.map((path) => `upload ${path}`));
    if (uploads.length === 0) {
      expect(h.saved).toEqual([]);
      expect(h.updates).toEqual([]);
      return;
    }
    // Saved with the new upload before Zernio is told, then written without the pending mark.
    expect(h.log.filter((l) => !l.startsWith("source"))).toEqual([...(remote ? ["save /a.md"] : []), `upload ${uploads[0]}`, "save /a.md", `put ${ID}`, "save /a.md"]);
    expect(h.saved[remote ? 1 : 0]![1].mediaPendingSync).toBe(true);
    const final = h.documents["/a.md"]!;
    expect(final.mediaPendingSync).toBeUndefined();
    expect(final.lastSyncedAt).toBe(NOW_ISO);
    const fresh = final.media!.find((m) => m.url === "https://media.zernio.example/up-1")!;
    expect(fresh).toMatchObject({ fingerprint: changed ? "fp-2" : "fp-1", uploadedAt: NOW_ISO });
    const item = (h.updates[0]!.mediaItems as Record<string, string>[])[0]!;
    expect([item.url, item.thumbnail]).toContain("https://media.zernio.example/up-1");
    expect(h.updates[0]).toMatchObject((remote ?? record.status) === "draft" ? { isDraft: true } : { isDraft: false, scheduledFor: "2026-03-14T09:00", timezone: "UTC" });
  });

  const GHOST: Resource = { ...THUMB, ghost: { schemaVersion: 1, id: "g", kind: "file", originalPath: THUMB.url, title: "cover.png", reason: "missing_at_export" } };
  it.each([
    { name: "a medium that needs sync", record: scheduled(), resources: [VIDEO, GHOST], error: "Media refresh is incomplete: cover.png" },
    { name: "a medium never uploaded for the post", record: scheduled({ media: [uploaded("r-vid", 6.5)] }), resources: [VIDEO, THUMB], error: "Media refresh is incomplete: cover.png" },
    { name: "a medium never uploaded, with nothing to refresh", record: scheduled({ media: [uploaded("r-vid", 1)] }), resources: [VIDEO, THUMB], error: null },
    // Scheduled on Zernio's own pages: the file has no time to send, and a schedule without one is no schedule.
    { name: "a scheduled post whose file holds no time", record: scheduled({ scheduledFor: undefined }), resources: [VIDEO, THUMB], error: "Choose a date and time before scheduling this post." },
  ])("with $name sends nothing", async ({ record, resources, error }) => {
    const h = harness({ "/a.md": record }, {}, resources);
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[0]!.answer([]);
    await run;
    expect(h.sync.state.error).toBe(error);
    expect(h.log.filter((l) => !l.startsWith("source"))).toEqual([]);
  });

  // Both uploads expire: upload, save, upload, save, update Zernio, save. The app may quit after any of them.
  const BOTH = scheduled({ media: [uploaded("r-vid", 6.5), uploaded("r-img", 6.5)] });
  it.each([
    { quitAfter: "the first upload", at: "upload", count: 1, thenUploads: 2 },
    { quitAfter: "the first saved upload", at: "save", count: 1, thenUploads: 1 },
    { quitAfter: "the second saved upload", at: "save", count: 2, thenUploads: 0 },
    { quitAfter: "Zernio took the new uploads", at: "put", count: 1, thenUploads: 0 },
  ])("a quit after $quitAfter leaves a record the next run finishes", async ({ at, count, thenUploads }) => {
    const first = harness({ "/a.md": BOTH }, {}, [VIDEO, THUMB]);
    // The app stops right after the step: what was written stays written, nothing after it happens.
    const quit = new Error("quit");
    let seen = 0;
    const stopAfter = <A extends unknown[], R>(step: string, inner: (...args: A) => Promise<R>) => async (...args: A) => {
      const result = await inner(...args);
      if (step === at && ++seen === count) throw quit;
      return result;
    };
    first.host.save = stopAfter("save", first.host.save);
    const sync = first.sync as unknown as { media: { uploadMedia: (...a: never[]) => Promise<unknown> }; zernio: { updatePost: (...a: never[]) => Promise<unknown> } };
    sync.media = { ...sync.media, uploadMedia: stopAfter("upload", sync.media.uploadMedia) };
    sync.zernio = { ...sync.zernio, updatePost: stopAfter("put", sync.zernio.updatePost) };
    const run = first.sync.sync(REQUEST, first.host);
    await settle();
    first.lists[0]!.answer([]);
    await run;
    expect(first.sync.state.error).toBe("quit");

    // A new start reads the file as it was left.
    const next = harness({ "/a.md": first.documents["/a.md"]! }, {}, [VIDEO, THUMB]);
    const again = next.sync.sync(REQUEST, next.host);
    await settle();
    next.lists[0]!.answer([]);
    await again;
    expect(next.sync.state.error).toBeNull();
    expect(next.log.filter((l) => l.startsWith("upload"))).toHaveLength(thenUploads);
    expect(next.log.filter((l) => l.startsWith("put"))).toEqual([`put ${ID}`]);
    const final = next.documents["/a.md"]!;
    expect(final.mediaPendingSync).toBeUndefined();
    expect(final.media!.every((m) => m.uploadedAt > "2026-03-09")).toBe(true);
    // Zernio's post carries exactly the uploads the file keeps.
    const urls = Object.fromEntries(final.media!.map((m) => [m.resourceId, m.url]));
    expect(next.updates.at(-1)!.mediaItems).toEqual([{ type: "video", url: urls["r-vid"], thumbnail: urls["r-img"] }]);
  });

  it("keeps the pending mark when Zernio does not take the update, and the next run sends it without uploading again", async () => {
    const h = harness({ "/a.md": scheduled() }, {}, [VIDEO, THUMB]);
    h.refuse(new ZernioApiError(500, "Zernio is down."));
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[0]!.answer([]);
    await run;
    expect(h.sync.state.error).toBe("Zernio is down.");
    expect(h.documents["/a.md"]!.mediaPendingSync).toBe(true);
    h.refuse(null);
    h.log.length = 0;
    const next = h.sync.sync(REQUEST, h.host);
    await settle();
    h.lists[1]!.answer([]);
    await next;
    expect(h.log.filter((l) => !l.startsWith("source"))).toEqual([`put ${ID}`, "save /a.md"]);
    expect(h.documents["/a.md"]!.mediaPendingSync).toBeUndefined();
  });
});

describe("an older key without its attempt", () => {
  const KEY_OLD = "7d0f3c1e-2b4a-4c5d-8e6f-0000000000aa";
  const FIVE = ["facebook", "instagram", "linkedin", "twitter", "youtube"].map((platform) => ({ platform, accountId: `${platform}-1` }));
  const older: SocialPost = { status: "draft", requestId: KEY_OLD, targets: FIVE, media: [uploaded("r-vid", 0.2), uploaded("r-img", 0.1)] };
  const made = (id: string) => ({
    _id: id, status: "published", content: "Launch day is here.", platforms: FIVE,
    mediaItems: [{ type: "video", url: "https://media.zernio.example/old-r-vid", thumbnail: "https://media.zernio.example/old-r-img" }],
  });
  it.each([
    { name: "in its exact shape is linked to the one post it made", resources: [VIDEO, THUMB], linked: true },
    { name: "with a third medium is not looked for", resources: [VIDEO, THUMB, { ...THUMB, id: "r-2", url: "/home/ada/b.png" }], linked: false },
    { name: "with a remote video is not looked for", resources: [{ ...VIDEO, type: "website", url: "https://cdn.example/clip.mp4" } as Resource, THUMB], linked: false },
  ])("$name", async ({ resources, linked }) => {
    const h = harness({ "/old.md": older }, { [ids.one]: made(ids.one) }, resources);
    const run = h.sync.sync(REQUEST, h.host);
    await settle();
    // Being eligible, all posts are asked for, not only the calendar's.
    expect(h.lists[0]!.range).toBeNull();
    h.lists[0]!.answer([made(ids.one)]);
    await run;
    if (linked) expect(h.saved.map(([, record]) => record.postId)).toEqual([ids.one]);
    else expect(h.log.filter((l) => !l.startsWith("source"))).toEqual([]);
  });
});
