// The posting flow against a scripted Zernio: what is saved into the
// document before each request, and that a lost answer never makes a
// second post.
import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { makeZernioClient, publishPost, type PublishInput } from "../../../src/stores/socials";
import { SocialsTransportError, SocialsUploadCancelledError, type SocialsTransport } from "../../../src/platform/native/socialsClient";
import type { Resource, SocialPost } from "../../../src/model/documents/types";
import type { PostMode } from "../../../src/model/socials/compile";
import { NO_SOCIALS } from "./fakeTransport";

const NOW = Date.parse("2026-07-01T10:00:00Z");
const POST_ID = "0123456789abcdef01234567";
const IMAGE: Resource = { id: "r-img", createdAt: new Date(NOW), type: "file", title: "cover.png", url: "/home/ada/cover.png" };
const TARGETS = [{ platform: "bluesky", accountId: "b1" }];

type Handler = (body: unknown, requestId: string | null) => { status?: number; body?: unknown } | "lost";

/** A Zernio whose routes answer as the test says, logging every request and upload. */
function zernioWith(routes: Record<string, Handler>, options: { cancelUpload?: boolean } = {}) {
  const log: string[] = [];
  let fingerprint = "fp-1";
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    async request(method, route, body, requestId) {
      log.push(`${method} ${route}`);
      const handler = routes[`${method} ${route}`];
      if (!handler) throw new Error(`unexpected ${method} ${route}`);
      const answer = handler(body, requestId);
      if (answer === "lost") throw new SocialsTransportError("io_error", "Zernio request failed: timed out", "Zernio request");
      return { status: 200, body: null, rateLimit: { remaining: null, resetAt: null, retryAfter: null }, ...answer };
    },
    fingerprintMedia: async () => ({ fingerprint, bytes: 2048 }),
    async uploadMedia(path, uploadId, onProgress) {
      log.push(`upload ${path}`);
      if (options.cancelUpload) throw new SocialsUploadCancelledError();
      onProgress({ bytesSent: 1024, bytesTotal: 2048 });
      return { fingerprint, bytes: 2048, publicUrl: `https://media.zernio.example/${uploadId}.png` };
    },
  };
  return { client: makeZernioClient(transport), transport, log, changeFile: () => (fingerprint = "fp-2") };
}

/** Runs the flow the way the panel does: each checkpoint becomes the document's record. */
function document(record: Partial<SocialPost> = {}, body = "Launch day is here.", resources: readonly Resource[] = [IMAGE]) {
  const state = { record: { status: "draft", targets: TARGETS, ...record } as SocialPost, body, saved: [] as SocialPost[], statuses: [] as string[], ids: 0, now: NOW };
  const run = (zernio: ReturnType<typeof zernioWith>, mode: PostMode, log = zernio.log): Promise<{ record: SocialPost }> => {
    const input: PublishInput = {
      body: state.body,
      fileName: "Launch.md",
      resources,
      record: state.record,
      mode,
      now: () => state.now,
      newId: () => `7d0f3c1e-2b4a-4c5d-8e6f-${String(++state.ids).padStart(12, "0")}`,
      sha256: async (text) => createHash("sha256").update(text).digest("hex"),
      onStatus: (text) => state.statuses.push(text),
      onUpload: () => undefined,
      checkpoint: async (next) => {
        log.push(`save ${Object.keys(next).filter((k) => ["requestId", "requestPrepared", "createAttempt", "media", "error"].includes(k)).join(",")}`);
        state.saved.push(next);
        state.record = next;
      },
      ensureCurrent: () => undefined,
    };
    return publishPost(zernio.client, zernio.transport, input).then((result) => {
      state.record = result.record;
      return result;
    });
  };
  return { state, run };
}

const created = (body: unknown) => ({ status: 201, body: { post: { _id: POST_ID, status: "draft", ...(body as object), platforms: [{ platform: "bluesky", accountId: "b1", platformPostUrl: "https://bsky.example/p/1" }] } } });

describe("posting", () => {
  it("saves the key, the upload and the attempt before the one create request, then links the post", async () => {
    const zernio = zernioWith({ "POST /posts": (body) => created(body) });
    const doc = document();
    const { record } = await doc.run(zernio, "draft");
    expect(zernio.log).toEqual([
      "save requestId,requestPrepared",
      "upload /home/ada/cover.png",
      "save requestId,requestPrepared,media",
      "save requestId,media,createAttempt",
      "POST /posts",
    ]);
    expect(doc.state.saved.at(-1)!.createAttempt).toMatchObject({ requestId: "7d0f3c1e-2b4a-4c5d-8e6f-000000000001", mode: "draft", attemptedAt: "2026-07-01T10:00:00.000Z" });
    expect(record).toMatchObject({ status: "draft", postId: POST_ID, platformUrls: { bluesky: "https://bsky.example/p/1" } });
    expect(record.createAttempt).toBeUndefined();
    expect(record.requestPrepared).toBeUndefined();
    expect(doc.state.statuses).toEqual(["Uploading cover.png…", "Uploading cover.png — 50%", "Sending to Zernio…"]);
  });

  it("after two lost answers stores the failure, and the next press recovers the same post instead of making another", async () => {
    let creates = 0;
    const zernio = zernioWith({
      "POST /posts": (_, requestId) => {
        creates++;
        expect(requestId).toBe("7d0f3c1e-2b4a-4c5d-8e6f-000000000001");
        return creates <= 2 ? "lost" : { status: 409, body: { error: "Duplicate", details: { existingPostId: POST_ID } } };
      },
      "POST /tools/validate/post": () => ({ body: { valid: true } }),
      [`GET /posts/${POST_ID}`]: () => ({ body: { _id: POST_ID, status: "publishing", content: "Launch day is here.", platforms: [{ platform: "bluesky", accountId: "b1" }], mediaItems: [{ type: "image", url: "https://media.zernio.example/7d0f3c1e-2b4a-4c5d-8e6f-000000000002.png" }] } }),
    });
    const doc = document();
    await expect(doc.run(zernio, "publishNow")).rejects.toMatchObject({ name: "SocialsCreateUnconfirmedError" });
    expect(doc.state.record).toMatchObject({ status: "failed", error: expect.stringContaining("did not confirm") });
    expect(doc.state.record.createAttempt).toBeDefined();

    doc.state.now += 60_000;
    zernio.log.length = 0;
    const { record } = await doc.run(zernio, "publishNow");
    // No upload again, the same key, and one create that found the first post.
    expect(zernio.log.filter((l) => !l.startsWith("save"))).toEqual(["POST /tools/validate/post", "POST /posts", `GET /posts/${POST_ID}`]);
    expect(record).toMatchObject({ status: "publishing", postId: POST_ID });
    expect(record.error).toBeUndefined();
    expect(doc.state.statuses).toContain("Recovering post from Zernio…");
  });

  it("refuses to retry a lost post whose caption changed since, sending nothing", async () => {
    const zernio = zernioWith({ "POST /posts": () => "lost", "POST /tools/validate/post": () => ({ body: { valid: true } }) });
    const doc = document();
    await expect(doc.run(zernio, "publishNow")).rejects.toMatchObject({ name: "SocialsCreateUnconfirmedError" });
    doc.state.body = "Launch day is here!";
    zernio.log.length = 0;
    await expect(doc.run(zernio, "publishNow")).rejects.toThrow("This unconfirmed post has changed since Velmar sent it.");
    expect(zernio.log.filter((l) => l.startsWith("POST /posts"))).toEqual([]);
  });

  it("refuses to upload again for a lost post whose media changed", async () => {
    const zernio = zernioWith({ "POST /posts": () => "lost", "POST /tools/validate/post": () => ({ body: { valid: true } }) });
    const doc = document();
    await expect(doc.run(zernio, "publishNow")).rejects.toMatchObject({ name: "SocialsCreateUnconfirmedError" });
    zernio.changeFile();
    zernio.log.length = 0;
    await expect(doc.run(zernio, "publishNow")).rejects.toThrow("This unconfirmed post's media has changed or is no longer recoverable.");
    expect(zernio.log.filter((l) => !l.startsWith("save"))).toEqual([]);
  });

  it("stores a duplicate answer that is another post as failed, and sends nothing more", async () => {
    let creates = 0;
    const zernio = zernioWith({
      "POST /posts": () => (++creates <= 2 ? "lost" : { status: 409, body: { details: { existingPostId: POST_ID } } }),
      "POST /tools/validate/post": () => ({ body: { valid: true } }),
      [`GET /posts/${POST_ID}`]: () => ({ body: { _id: POST_ID, content: "Someone else's", platforms: [{ platform: "bluesky", accountId: "b1" }] } }),
    });
    const doc = document();
    await expect(doc.run(zernio, "publishNow")).rejects.toMatchObject({ name: "SocialsCreateUnconfirmedError" });
    await expect(doc.run(zernio, "publishNow")).rejects.toMatchObject({ name: "SocialsRecoveryMismatchError" });
    expect(doc.state.record).toMatchObject({ status: "failed", error: "Zernio returned a different post for this saved request. Velmar did not attach or resubmit it. Check Zernio before trying again." });
    // Two tries of the lost create, then the one that named the other post.
    expect(zernio.log.filter((l) => l.startsWith("POST /posts")).length).toBe(3);
  });

  it("drops the key and attempt after a plain refusal, so a corrected post starts fresh", async () => {
    const zernio = zernioWith({ "POST /posts": () => ({ status: 422, body: { error: "Caption is not allowed" } }) });
    const doc = document();
    await expect(doc.run(zernio, "draft")).rejects.toMatchObject({ name: "ZernioApiError", message: "Caption is not allowed" });
    expect(doc.state.record.requestId).toBeUndefined();
    expect(doc.state.record.createAttempt).toBeUndefined();
    expect(doc.state.record.media).toHaveLength(1);
  });

  it("updates a linked post in place, and its refreshed uploads are then no longer waiting for Zernio", async () => {
    const zernio = zernioWith({ [`PUT /posts/${POST_ID}`]: (body) => ({ body: { post: { _id: POST_ID, status: "draft", ...(body as object) } } }) });
    const doc = document({ postId: POST_ID, mediaPendingSync: true, media: [{ resourceId: "r-img", url: "https://media.zernio.example/x.png", fingerprint: "fp-1", uploadedAt: "2026-07-01T09:00:00Z" }] });
    const { record } = await doc.run(zernio, "draft");
    expect(zernio.log).toEqual([`PUT /posts/${POST_ID}`]);
    expect(record).toMatchObject({ status: "draft", postId: POST_ID });
    expect(record.mediaPendingSync).toBeUndefined();
  });

  it("sends nothing when the upload is stopped", async () => {
    const zernio = zernioWith({}, { cancelUpload: true });
    await expect(document().run(zernio, "draft")).rejects.toMatchObject({ name: "SocialsUploadCancelledError", message: "Upload stopped." });
    expect(zernio.log).toEqual(["save requestId,requestPrepared", "upload /home/ada/cover.png"]);
  });

  it("checks the size Zernio took, not only the one read before: a file grown meanwhile is not sent", async () => {
    const zernio = zernioWith({ "POST /tools/validate/post": () => ({ body: { valid: true } }), "POST /posts": (body) => created(body) });
    // The file grew between reading it and sending it: Zernio holds 6 MiB, over Facebook's hard image limit.
    const upload = zernio.transport.uploadMedia;
    zernio.transport.uploadMedia = async (...args) => ({ ...(await upload(...args)), bytes: 6 * 1_048_576 });
    const doc = document({ targets: [{ platform: "facebook", accountId: "f1" }] });
    await expect(doc.run(zernio, "publishNow")).rejects.toThrow("Facebook: cover.png is 6 MB; the image limit is 4 MB.");
    expect(zernio.log.filter((l) => !l.startsWith("save"))).toEqual(["upload /home/ada/cover.png"]);
  });

  it("stops with Zernio's own validation messages", async () => {
    const zernio = zernioWith({ "POST /tools/validate/post": () => ({ body: { valid: false, errors: ["Account suspended", { message: "Too many posts today" }] } }) });
    await expect(document().run(zernio, "publishNow")).rejects.toThrow("Account suspended\nToo many posts today");
    expect(zernio.log).not.toContain("POST /posts");
  });
});

describe("refused before anything is sent", () => {
  const ATTEMPT = { requestId: "7d0f3c1e-2b4a-4c5d-8e6f-000000000001", payloadSha256: "a".repeat(64), attemptedAt: "2026-07-01T09:00:00Z", mode: "publishNow" as const };
  it.each([
    ["a published post", { status: "published" }, "publishNow", "A published post cannot be changed or published again. Sync with Zernio for its latest status."],
    ["a schedule without a time", {}, "schedule", "Choose a date and time before scheduling this post."],
    ["a past schedule", { scheduledFor: "2026-06-01T09:00", timezone: "Europe/Berlin" }, "schedule", "Scheduled time must be in the future."],
    ["no accounts", { targets: [] }, "publishNow", "Pick at least one account to post to."],
    ["damaged recovery details", { createAttemptInvalid: true }, "draft", "This post's saved recovery details are damaged. Velmar did not contact Zernio. Check Zernio before starting a new attempt."],
    ["a damaged key", { requestId: "not-a-uuid" }, "draft", "This post's saved recovery key is damaged. Velmar did not contact Zernio. Check Zernio before starting a new attempt."],
    ["an attempt of another key", { requestId: "7d0f3c1e-2b4a-4c5d-8e6f-000000000009", createAttempt: ATTEMPT }, "draft", "This post's saved recovery details do not match. Velmar did not contact Zernio. Check Zernio before starting a new attempt."],
    ["preparation together with an attempt", { requestId: ATTEMPT.requestId, requestPrepared: true, createAttempt: ATTEMPT }, "draft", "This post's saved recovery details are inconsistent. Velmar did not contact Zernio. Check Zernio before starting a new attempt."],
    ["an older key without its attempt", { requestId: ATTEMPT.requestId }, "draft", "Velmar found an older unconfirmed post without enough exact recovery details. It did not upload or contact Zernio. Check Zernio before starting a new attempt."],
    [
      "an attempt older than a day",
      { requestId: ATTEMPT.requestId, createAttempt: { ...ATTEMPT, attemptedAt: "2026-06-30T09:59:00Z" }, media: [{ resourceId: "r-img", url: "https://media.zernio.example/x.png", fingerprint: "fp-1", uploadedAt: "2026-07-01T09:00:00Z" }] },
      "publishNow",
      "Velmar cannot safely retry this unconfirmed post because Zernio's 24-hour duplicate-protection window has expired. Check Zernio for the post before starting a new attempt.",
    ],
  ] as [string, Partial<SocialPost>, PostMode, string][])("%s", async (_, record, mode, message) => {
    const zernio = zernioWith({ "POST /tools/validate/post": () => ({ body: { valid: true } }) });
    await expect(document(record).run(zernio, mode)).rejects.toThrow(message);
    expect(zernio.log.filter((l) => l.startsWith("POST /posts") || l.startsWith("upload"))).toEqual([]);
  });

  it("refuses accounts the current profile does not have", async () => {
    const zernio = zernioWith({});
    const doc = document({ targets: [{ platform: "bluesky", accountId: "b1" }, { platform: "threads", accountId: "t9" }] });
    await expect(
      publishPost(zernio.client, zernio.transport, {
        body: "Hi", fileName: "a.md", resources: [], record: doc.state.record, mode: "draft", availableTargets: [{ platform: "bluesky", accountId: "b1" }],
        now: () => NOW, newId: () => "x", sha256: async () => "", onStatus: () => undefined, onUpload: () => undefined, checkpoint: async () => undefined, ensureCurrent: () => undefined,
      }),
    ).rejects.toThrow("1 selected account is not active in the current Zernio profile. Choose the matching profile or remove it before sending.");
    expect(zernio.log).toEqual([]);
  });
});

describe("a key saved by an older version without its attempt", () => {
  const KEY = "7d0f3c1e-2b4a-4c5d-8e6f-0000000000aa";
  const VIDEO: Resource = { id: "r-vid", createdAt: new Date(NOW), type: "file", title: "clip.mp4", url: "/home/ada/clip.mp4" };
  const FIVE = ["facebook", "instagram", "linkedin", "twitter", "youtube"].map((platform) => ({ platform, accountId: `${platform}-1` }));
  const upload = (resourceId: string, hoursAgo: number) => ({ resourceId, url: `https://media.zernio.example/${resourceId}`, fingerprint: "fp-1", uploadedAt: new Date(NOW - hoursAgo * 3_600_000).toISOString(), bytes: 2048 });
  const OLDER: Partial<SocialPost> = { status: "draft", requestId: KEY, targets: FIVE, media: [upload("r-vid", 3), upload("r-img", 2)] };
  const OLDER_REFUSED = "Velmar found an older unconfirmed post without enough exact recovery details. It did not upload or contact Zernio. Check Zernio before starting a new attempt.";
  const validated = { "POST /tools/validate/post": () => ({ body: { valid: true } }) };
  const REMOTE_VIDEO: Resource = { ...VIDEO, type: "website", url: "https://cdn.example/clip.mp4" };

  it.each([
    ["posted as a draft", {}, [VIDEO, IMAGE], "draft"],
    ["scheduled", { scheduledFor: "2026-07-02T09:00", timezone: "UTC" }, [VIDEO, IMAGE], "schedule"],
    ["a third medium in the document", {}, [VIDEO, IMAGE, { ...IMAGE, id: "r-img2", url: "/home/ada/other.png" }], "publishNow"],
    ["a remote video", {}, [REMOTE_VIDEO, IMAGE], "publishNow"],
    ["one upload missing", { media: [upload("r-vid", 3)] }, [VIDEO, IMAGE], "publishNow"],
    ["a network missing", { targets: FIVE.slice(1) }, [VIDEO, IMAGE], "publishNow"],
    ["a second account on one network", { targets: [...FIVE, { platform: "twitter", accountId: "twitter-2" }] }, [VIDEO, IMAGE], "publishNow"],
    ["another network instead", { targets: [...FIVE.slice(1), { platform: "threads", accountId: "t-1" }] }, [VIDEO, IMAGE], "publishNow"],
    ["a failed status", { status: "failed" }, [VIDEO, IMAGE], "publishNow"],
    ["its last upload a day old", { media: [upload("r-vid", 30), upload("r-img", 24.1)] }, [VIDEO, IMAGE], "publishNow"],
  ] as [string, Partial<SocialPost>, Resource[], PostMode][])("is refused when %s, with nothing uploaded or sent", async (_, patch, resources, mode) => {
    const zernio = zernioWith(validated);
    await expect(document({ ...OLDER, ...patch }, "Launch day is here.", resources).run(zernio, mode)).rejects.toThrow(OLDER_REFUSED);
    expect(zernio.log).toEqual([]);
  });

  it.each([
    { name: "Zernio makes the post", create: (body: unknown) => created(body), posts: 1 },
    { name: "Zernio names the post the first request made", create: () => ({ status: 409, body: { details: { existingPostId: POST_ID } } }), posts: 0 },
  ])("in its exact shape, posted now, is sent again under its key with the time of its last upload: $name", async ({ create, posts }) => {
    let sentBody: Record<string, unknown> = {};
    const zernio = zernioWith({
      ...validated,
      "POST /posts": (body, requestId) => {
        expect(requestId).toBe(KEY);
        sentBody = body as Record<string, unknown>;
        return create(body);
      },
      [`GET /posts/${POST_ID}`]: () => ({ body: { _id: POST_ID, status: "publishing", ...sentBody } }),
    });
    const doc = document(OLDER, "Launch day is here.", [VIDEO, IMAGE]);
    const { record } = await doc.run(zernio, "publishNow");
    // The original uploads are reused: a new upload would make a different post.
    expect(zernio.log.filter((l) => !l.startsWith("save"))).toEqual(["POST /tools/validate/post", "POST /posts", ...(posts === 0 ? [`GET /posts/${POST_ID}`] : [])]);
    expect(doc.state.saved[0]!.createAttempt).toMatchObject({ requestId: KEY, mode: "publishNow", attemptedAt: new Date(NOW - 2 * 3_600_000).toISOString() });
    expect(sentBody.mediaItems).toEqual([{ type: "video", url: "https://media.zernio.example/r-vid", thumbnail: "https://media.zernio.example/r-img" }]);
    expect(record).toMatchObject({ postId: POST_ID, requestId: KEY });
  });

  it("whose video changed since is refused before anything is uploaded", async () => {
    const zernio = zernioWith(validated);
    zernio.changeFile();
    await expect(document(OLDER, "Launch day is here.", [VIDEO, IMAGE]).run(zernio, "publishNow")).rejects.toThrow("This unconfirmed post's media has changed or is no longer recoverable.");
    expect(zernio.log).toEqual([]);
  });
});
