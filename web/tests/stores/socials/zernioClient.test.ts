// The Zernio client over a recording transport: each operation's route and
// body, the reading of its reply, and Zernio's refusals as ZernioApiError.
import { NO_SOCIALS } from "./fakeTransport";
import { describe, expect, it } from "vitest";
import { makeZernioClient } from "../../../src/stores/socials";
import { ZernioApiError } from "../../../src/model/socials/zernioApiError";
import { SocialsTransportError, type SocialsTransport, type ZernioReply } from "../../../src/platform/native/socialsClient";

const NO_LIMITS = { remaining: null, resetAt: null, retryAfter: null };
const POST_ID = "0123456789abcdef01234567";

function recording(reply: Partial<ZernioReply> | ((route: string) => Partial<ZernioReply>)) {
  const sent: { method: string; route: string; body: unknown; requestId: string | null }[] = [];
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    async request(method, route, body, requestId) {
      sent.push({ method, route, body, requestId });
      const answer = typeof reply === "function" ? reply(route) : reply;
      return { status: 200, body: null, rateLimit: NO_LIMITS, ...answer };
    },
    apiKeyStatus: async () => ({ present: false, lastFour: "", storage: "none" }),
    setApiKey: async () => Promise.reject(new Error("unused")),
    clearApiKey: async () => undefined,
  };
  return { client: makeZernioClient(transport), sent };
}

const ACCOUNT = { _id: "acc-1234567", platform: "instagram", username: "velmar" };

describe("routes and bodies", () => {
  it.each([
    ["accounts of every profile", (c: ReturnType<typeof makeZernioClient>) => c.listAccounts(null), { accounts: [] }, "GET", "/accounts", null],
    ["accounts of one profile", (c: ReturnType<typeof makeZernioClient>) => c.listAccounts("prof 1&2"), [], "GET", "/accounts?profileId=prof%201%262", null],
    ["profiles", (c: ReturnType<typeof makeZernioClient>) => c.listProfiles(), { profiles: [] }, "GET", "/profiles", null],
    ["a connect link", (c: ReturnType<typeof makeZernioClient>) => c.connectUrl("linkedin", "p1"), { authUrl: "https://zernio.example/oauth" }, "GET", "/connect/linkedin?profileId=p1", null],
    ["a post", (c: ReturnType<typeof makeZernioClient>) => c.getPost(POST_ID), { _id: POST_ID }, "GET", `/posts/${POST_ID}`, null],
    ["an update", (c: ReturnType<typeof makeZernioClient>) => c.updatePost(POST_ID, { content: "New" }), { post: { _id: POST_ID } }, "PUT", `/posts/${POST_ID}`, { content: "New" }],
    ["a deletion", (c: ReturnType<typeof makeZernioClient>) => c.deletePost(POST_ID), {}, "DELETE", `/posts/${POST_ID}`, null],
    ["a retry", (c: ReturnType<typeof makeZernioClient>) => c.retryPost(POST_ID), {}, "POST", `/posts/${POST_ID}/retry`, null],
    ["a validation", (c: ReturnType<typeof makeZernioClient>) => c.validatePost({ content: "Hi" }), { valid: true }, "POST", "/tools/validate/post", { content: "Hi" }],
  ])("%s", async (_, run, body, method, route, sentBody) => {
    const { client, sent } = recording({ body });
    await run(client);
    expect(sent).toEqual([{ method, route, body: sentBody, requestId: null }]);
  });
});

describe("replies", () => {
  it("reads accounts from the list or its member, dropping networks the page cannot post to", async () => {
    const { client } = recording({ body: { accounts: [ACCOUNT, { _id: "acc-2", platform: "myspace" }, { _id: "acc-3", platform: "twitter", isActive: false, needsReconnection: true }] } });
    expect(await client.listAccounts(null)).toEqual([
      { _id: "acc-1234567", platform: "instagram", username: "velmar" },
      { _id: "acc-3", platform: "twitter", isActive: false, needsReconnection: true },
    ]);
  });

  it("reads a post from the reply or its post member", async () => {
    expect(await recording({ body: { post: { _id: POST_ID, status: "draft" } } }).client.getPost(POST_ID)).toEqual({ _id: POST_ID, status: "draft" });
    expect(await recording({ body: { _id: POST_ID } }).client.getPost(POST_ID)).toEqual({ _id: POST_ID });
  });

  it.each([
    ["an account list that is not a list", (c: ReturnType<typeof makeZernioClient>) => c.listAccounts(null), { accounts: "none" }],
    ["an account without an id", (c: ReturnType<typeof makeZernioClient>) => c.listAccounts(null), [{ platform: "instagram" }]],
    ["a profile without an id", (c: ReturnType<typeof makeZernioClient>) => c.listProfiles(), [{ name: "Main" }]],
    ["a connect link that is not https", (c: ReturnType<typeof makeZernioClient>) => c.connectUrl("linkedin", "p1"), { authUrl: "javascript:alert(1)" }],
    ["a post that is a list", (c: ReturnType<typeof makeZernioClient>) => c.getPost(POST_ID), []],
    ["validation errors that are not a list", (c: ReturnType<typeof makeZernioClient>) => c.validatePost({}), { valid: false, errors: "bad" }],
  ])("fails on %s, never half-reading it", async (_, run, body) => {
    await expect(run(recording({ body }).client)).rejects.toMatchObject({ name: "SocialsTransportError", operation: "Zernio request" });
  });

  it.each([
    ["valid without findings", { valid: true }, { valid: true, errors: [], warnings: [] }],
    [
      "errors as texts and objects, with their network",
      { valid: false, errors: ["Too long", { message: "Needs a video", platform: "youtube", code: "media" }], warnings: [{ warning: "Hashtags ignored", platform: "linkedin" }] },
      { valid: false, errors: [{ message: "Too long" }, { message: "Needs a video", platform: "youtube", code: "media" }], warnings: [{ message: "Hashtags ignored", platform: "linkedin" }] },
    ],
    ["errors without the valid flag", { errors: [{ error: "Caption empty" }] }, { valid: false, errors: [{ message: "Caption empty" }], warnings: [] }],
    ["invalid with its own message", { valid: false, message: "Account suspended" }, { valid: false, errors: [{ message: "Account suspended" }], warnings: [] }],
    ["invalid without words", { valid: false }, { valid: false, errors: [{ message: "Zernio rejected this post." }], warnings: [] }],
  ])("validation: %s", async (_, body, expected) => {
    expect(await recording({ body }).client.validatePost({})).toEqual(expected);
  });
});

describe("refusals", () => {
  it.each([
    [
      "an error object",
      401,
      { error: { message: "Invalid API key", code: "unauthorized", type: "auth", docUrl: "https://docs.example/auth" } },
      { status: 401, message: "Invalid API key", code: "unauthorized", type: "auth", docUrl: "https://docs.example/auth" },
    ],
    [
      "a duplicate with its existing post",
      409,
      { error: "Duplicate content", code: "duplicate", details: { existingPostId: POST_ID } },
      { status: 409, message: "Duplicate content", code: "duplicate", details: { existingPostId: POST_ID } },
    ],
    ["a platform's failure", 422, { message: "Rejected by the network", platform: "twitter", platformError: { code: 186 } }, { status: 422, message: "Rejected by the network", platform: "twitter", platformError: { code: 186 } }],
    ["a body without words", 502, "<html>Bad gateway</html>", { status: 502, message: "Zernio returned HTTP 502" }],
    ["a rate limit in the body", 429, { error: "Slow down", retryAfter: 30 }, { status: 429, message: "Slow down", retryAfter: 30 }],
  ])("%s", async (_, status, body, expected) => {
    const failure = await recording({ status, body }).client.listProfiles().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ZernioApiError);
    expect(failure).toMatchObject(expected);
  });

  it("takes the wait of a rate limit from the reply's headers when the body has none", async () => {
    const failure = await recording({ status: 429, body: {}, rateLimit: { remaining: 0, resetAt: null, retryAfter: 45 } }).client.listProfiles().catch((e: unknown) => e);
    expect(failure).toMatchObject({ status: 429, retryAfter: 45, message: "Zernio returned HTTP 429" });
  });
});

describe("creating a post", () => {
  const BODY = { content: "Launch", mediaItems: [], platforms: [{ platform: "bluesky", accountId: "b1" }], isDraft: false, publishNow: true };
  const HELD = { _id: POST_ID, content: "Launch", platforms: [{ platform: "bluesky", accountId: { _id: "b1" } }], status: "publishing" };
  const REQUEST = "7d0f3c1e-2b4a-4c5d-8e6f-9a0b1c2d3e4f";
  type Step = Partial<ZernioReply> | "lost";

  // Answers each request with the next step; "lost" is an answer that never arrived.
  function scripted(...steps: Step[]) {
    const sent: string[] = [];
    const transport: SocialsTransport = {
      ...NO_SOCIALS,
      async request(method, route, _body, requestId) {
        sent.push(`${method} ${route}${requestId ? ` ${requestId}` : ""}`);
        const step = steps.shift();
        if (step === undefined) throw new Error(`unexpected ${method} ${route}`);
        if (step === "lost") throw new SocialsTransportError("io_error", "Zernio request failed: timed out", "Zernio request");
        return { status: 200, body: null, rateLimit: NO_LIMITS, ...step };
      },
    };
    return { client: makeZernioClient(transport), sent };
  }

  it.each([
    ["a created post", [{ status: 201, body: { post: HELD } }], { _id: POST_ID }, [`POST /posts ${REQUEST}`]],
    ["the existing post Zernio matched to the request id", [{ status: 200, body: { existingPost: HELD } }], { _id: POST_ID }, [`POST /posts ${REQUEST}`]],
    ["a lost answer asked again", ["lost", { status: 201, body: { post: HELD } }], { _id: POST_ID }, [`POST /posts ${REQUEST}`, `POST /posts ${REQUEST}`]],
    [
      "a lost answer whose post already exists, fetched and matched",
      ["lost", { status: 409, body: { error: "Duplicate", details: { existingPostId: POST_ID } } }, { body: { post: HELD } }],
      { _id: POST_ID },
      [`POST /posts ${REQUEST}`, `POST /posts ${REQUEST}`, `GET /posts/${POST_ID}`],
    ],
  ] as [string, Step[], object, string[]][])("gives back %s", async (_, steps, post, requests) => {
    const { client, sent } = scripted(...steps);
    expect(await client.createPost(BODY, REQUEST)).toMatchObject(post);
    expect(sent).toEqual(requests);
  });

  it.each([
    ["an existing post that is another one", [{ body: { existingPost: { ...HELD, content: "Other" } } }], "SocialsRecoveryMismatchError"],
    ["success without a post", [{ status: 201, body: { ok: true } }], "ZernioApiError"],
    ["two lost answers", ["lost", "lost"], "SocialsCreateUnconfirmedError"],
    ["a lost answer, then a duplicate that is not this post", ["lost", { status: 409, body: { details: { existingPostId: POST_ID } } }, { body: { ...HELD, platforms: [{ platform: "bluesky", accountId: "b2" }] } }], "SocialsRecoveryMismatchError"],
    ["a lost answer, then a lost fetch of the duplicate", ["lost", { status: 409, body: { details: { existingPostId: POST_ID } } }, "lost"], "SocialsCreateUnconfirmedError"],
    ["a refusal, never sent again", [{ status: 422, body: { error: "Caption too long" } }], "ZernioApiError"],
    ["a duplicate on the first try, left to the caller", [{ status: 409, body: { error: "Duplicate", details: { existingPostId: POST_ID } } }], "ZernioApiError"],
  ] as [string, Step[], string][])("fails on %s", async (_, steps, name) => {
    const { client } = scripted(...steps);
    await expect(client.createPost(BODY, REQUEST)).rejects.toMatchObject({ name });
  });
});

describe("listing posts page by page", () => {
  const post = (n: number) => ({ _id: n.toString(16).padStart(24, "0"), status: "published" });
  const full = (page: number) => Array.from({ length: 100 }, (_, i) => post(page * 1000 + i));
  const pageOf = (route: string) => Number(new URLSearchParams(route.split("?")[1]).get("page"));

  it("asks the range and profile from page 1 with 100 a page", async () => {
    const { client, sent } = recording({ body: { posts: [post(1)] } });
    expect(await client.listPosts({ from: "2026-03-01", to: "2026-03-31" }, "prof 1")).toEqual([post(1)]);
    expect(sent.map((s) => s.route)).toEqual(["/posts?page=1&limit=100&dateFrom=2026-03-01&dateTo=2026-03-31&profileId=prof%201"]);
    await recording({ body: [] }).client.listPosts(null, null);
  });

  // Each reply shape says in its own way that three pages exist; the client stops after the third.
  it.each([
    ["totalPages", (page: number) => ({ posts: [post(page)], pagination: { totalPages: 3 } })],
    ["pages inside meta", (page: number) => ({ posts: [post(page)], meta: { pagination: { pages: 3 } } })],
    ["pageCount in meta", (page: number) => ({ data: [post(page)], meta: { pageCount: 3 } })],
    ["a total of posts", (page: number) => ({ posts: [post(page)], total: 3 })],
    ["hasNextPage", (page: number) => ({ posts: [post(page)], pagination: { hasNextPage: page < 3 } })],
    ["full pages until a short one", (page: number) => ({ posts: page < 3 ? full(page) : [post(page)] })],
  ])("follows %s", async (_, answer) => {
    const { client, sent } = recording((route) => ({ body: answer(pageOf(route)) }));
    await client.listPosts(null, null);
    expect(sent.map((s) => pageOf(s.route))).toEqual([1, 2, 3]);
  });

  it("keeps each post once when pages overlap", async () => {
    const { client } = recording((route) => ({ body: { posts: pageOf(route) === 1 ? [post(1), post(2)] : [post(2), post(3)], pagination: { totalPages: 2 } } }));
    expect((await client.listPosts(null, null)).map((p) => p._id)).toEqual([post(1), post(2), post(3)].map((p) => p._id));
  });

  it.each([
    ["the same posts again", () => ({ posts: [post(1)], pagination: { totalPages: 5 } }), "Zernio repeated a posts page, so sync stopped instead of looping forever."],
    ["the same posts without ids again", () => ({ posts: [{ content: "Hi" }], pagination: { totalPages: 5 } }), "Zernio repeated a posts page, so sync stopped instead of looping forever."],
    ["more than 100 pages", (page: number) => ({ posts: [post(page)], pagination: { hasNext: true } }), "Zernio returned more than 10000 posts in one sync."],
  ])("stops on %s", async (_, answer, message) => {
    const { client, sent } = recording((route) => ({ body: answer(pageOf(route)) }));
    await expect(client.listPosts(null, null)).rejects.toThrow(message);
    expect(sent.length).toBeLessThanOrEqual(100);
  });
});

describe("loading analytics", () => {
  const RANGE = { from: "2026-03-01", to: "2026-03-31" };
  const row = (n: number) => ({ postId: `p${n}`, analytics: { views: n } });

  it("asks Zernio's own source for the range and profile, keeping the overview of the first page and each post once", async () => {
    const { client, sent } = recording((route) => {
      const page = Number(new URLSearchParams(route.split("?")[1]).get("page"));
      return { body: page === 1 ? { overview: { views: 3 }, hasAnalyticsAccess: true, posts: [row(1), row(2)], pagination: { totalPages: 2 } } : { posts: [row(2), { latePostId: "p3" }], pagination: { totalPages: 2 } } };
    });
    expect(await client.listAnalytics(RANGE, "prof-1")).toEqual({ state: "ready", overview: { views: 3 }, hasAnalyticsAccess: true, message: null, posts: [row(1), row(2), { latePostId: "p3" }] });
    expect(sent[0]!.route).toBe("/analytics?source=late&fromDate=2026-03-01&toDate=2026-03-31&page=1&limit=100&profileId=prof-1");
  });

  it.each([
    ["HTTP 202", { status: 202, body: {} }, { state: "pending" }],
    ["a pending sync with no rows", { body: { syncStatus: "pending", posts: [] } }, { state: "pending" }],
    ["no analytics access", { body: { hasAnalyticsAccess: false, message: "Upgrade to see analytics.", posts: [] } }, { state: "unavailable", message: "Upgrade to see analytics." }],
    ["HTTP 402", { status: 402, body: { error: { message: "Analytics need a paid plan." } } }, { state: "unavailable", message: "Analytics need a paid plan." }],
    ["HTTP 424", { status: 424, body: { message: "No account reports analytics." } }, { state: "unavailable", message: "No account reports analytics." }],
  ])("reads %s", async (_, reply, expected) => {
    expect(await recording(reply).client.listAnalytics(RANGE, null)).toMatchObject(expected);
  });

  it("stops on a repeated page, and fails on other refusals", async () => {
    await expect(recording({ body: { posts: [row(1)], pagination: { totalPages: 3 } } }).client.listAnalytics(RANGE, null)).rejects.toThrow("Zernio repeated an analytics page, so loading stopped instead of looping forever.");
    await expect(recording({ status: 500, body: { error: "Down" } }).client.listAnalytics(RANGE, null)).rejects.toThrow("Down");
  });
});
