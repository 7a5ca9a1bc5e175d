// The page's Zernio client: named routes through the core's proxy, replies
// checked by shape, refusals turned into ZernioApiError.
import { accountsOf, profilesOf, type ZernioAccount, type ZernioProfile } from "../../model/socials/accounts";
import { ZernioApiError, zernioApiError } from "../../model/socials/zernioApiError";
import { POST_ID, postMatches, postOfReply, SocialsCreateUnconfirmedError, SocialsRecoveryMismatchError, type ZernioPost } from "../../model/socials/postRecords";
import { analyticsRowId, type ZernioAnalytics } from "../../model/socials/analytics";
import { hasMorePages, MAX_PAGES, PAGE_LIMIT, pageIdentity, pageItems } from "../../model/socials/paging";
import type { SocialsTransport, ZernioMethod, ZernioReply } from "../../platform/native/socialsClient";
import { SocialsTransportError } from "../../platform/native/socialsClient";

export interface ZernioValidation {
  valid: boolean;
  errors: ZernioFinding[];
  warnings: ZernioFinding[];
}

export interface ZernioFinding {
  message: string;
  platform?: string;
  code?: string;
}

/** A calendar range of posts, as ISO days or times. */
export interface PostsRange {
  from: string;
  to: string;
}

export const REPEATED_POSTS_PAGE = "Zernio repeated a posts page, so sync stopped instead of looping forever.";
export const TOO_MANY_POSTS = "Zernio returned more than 10000 posts in one sync.";

export const REPEATED_ANALYTICS_PAGE = "Zernio repeated an analytics page, so loading stopped instead of looping forever.";
export const TOO_MANY_ANALYTICS = "Zernio returned more than 10000 analytics rows.";

export interface ZernioClient {
  /** The analytics of the range's posts in the profile (all when null). */
  listAnalytics(range: PostsRange, profileId: string | null): Promise<ZernioAnalytics>;
  /** Every post of the range (all when null) and profile (all when null), each once. */
  listPosts(range: PostsRange | null, profileId: string | null): Promise<ZernioPost[]>;
  listAccounts(profileId: string | null): Promise<ZernioAccount[]>;
  listProfiles(): Promise<ZernioProfile[]>;
  connectUrl(platform: string, profileId: string): Promise<string>;
  getPost(id: string): Promise<Record<string, unknown>>;
  updatePost(id: string, body: unknown): Promise<Record<string, unknown>>;
  deletePost(id: string): Promise<void>;
  retryPost(id: string): Promise<void>;
  validatePost(body: unknown): Promise<ZernioValidation>;
  /** Creates the post under its request id; a lost answer is asked once more, never blindly sent twice. */
  createPost(body: Record<string, unknown>, requestId: string): Promise<ZernioPost>;
  /** The post, only when it is the one `body` would have made. */
  recoverPost(id: string, body: Record<string, unknown>): Promise<ZernioPost>;
}

async function sha256(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

const lostAnswer = (error: unknown) => error instanceof SocialsTransportError && error.code === "io_error";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const query = (name: string, value: string) => `${name}=${encodeURIComponent(value)}`;

function unreadable(what: string): SocialsTransportError {
  return new SocialsTransportError("io_error", `Zernio sent ${what} Velmar could not read.`, "Zernio request");
}

function findingsOf(list: unknown, field: "errors" | "warnings"): ZernioFinding[] {
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list)) throw unreadable(`validation ${field}`);
  return list.map((item) => {
    if (typeof item === "string") return { message: item };
    if (!isRecord(item)) throw unreadable(`validation ${field}`);
    const message = [item.message, item[field === "errors" ? "error" : "warning"]].find((m): m is string => typeof m === "string" && m.trim() !== "");
    if (!message) throw unreadable(`validation ${field}`);
    return {
      message,
      ...(typeof item.platform === "string" ? { platform: item.platform } : {}),
      ...(typeof item.code === "string" ? { code: item.code } : {}),
    };
  });
}

export function makeZernioClient(transport: SocialsTransport): ZernioClient {
  async function send(method: ZernioMethod, route: string, body: unknown = null, requestId: string | null = null): Promise<ZernioReply> {
    const reply = await transport.request(method, route, body, requestId);
    if (reply.status >= 400) throw zernioApiError(reply.status, reply.body, reply.rateLimit.retryAfter);
    return reply;
  }
  async function post(method: ZernioMethod, route: string, body: unknown = null): Promise<Record<string, unknown>> {
    const reply = await send(method, route, body);
    const record = isRecord(reply.body) && isRecord(reply.body.post) ? reply.body.post : reply.body;
    if (!isRecord(record)) throw unreadable("a post");
    return record;
  }
  const client: ZernioClient = {
    async listAccounts(profileId) {
      const reply = await send("GET", profileId ? `/accounts?${query("profileId", profileId)}` : "/accounts");
      const accounts = accountsOf(reply.body);
      if (!accounts) throw unreadable("an account list");
      return accounts;
    },
    async listPosts(range, profileId) {
      const posts = new Map<string, ZernioPost>();
      const pages = new Set<string>();
      for (let page = 1; ; page += 1) {
        if (page > MAX_PAGES) throw new Error(TOO_MANY_POSTS);
        const params = [query("page", String(page)), query("limit", String(PAGE_LIMIT))];
        if (range) params.push(query("dateFrom", range.from), query("dateTo", range.to));
        if (profileId) params.push(query("profileId", profileId));
        const reply = await send("GET", `/posts?${params.join("&")}`);
        const items = pageItems(reply.body, "posts");
        if (!items) throw unreadable("a posts page");
        const identity = await pageIdentity(items, (item) => postOfReply(item)?._id, sha256);
        if (pages.has(identity)) throw new Error(REPEATED_POSTS_PAGE);
        pages.add(identity);
        for (const item of items) {
          const post = postOfReply(item);
          if (post && !posts.has(post._id)) posts.set(post._id, post);
        }
        if (!hasMorePages(reply.body, page, posts.size, items.length)) return [...posts.values()];
      }
    },
    async listAnalytics(range, profileId) {
      const rows = new Map<string, Record<string, unknown>>();
      const pages = new Set<string>();
      const result = (state: ZernioAnalytics["state"], fields: Partial<ZernioAnalytics> = {}): ZernioAnalytics => ({ state, overview: null, posts: [], hasAnalyticsAccess: null, message: null, ...fields });
      let first: Pick<ZernioAnalytics, "overview" | "hasAnalyticsAccess"> = { overview: null, hasAnalyticsAccess: null };
      for (let page = 1; ; page += 1) {
        if (page > MAX_PAGES) throw new Error(TOO_MANY_ANALYTICS);
        const params = [query("source", "late"), query("fromDate", range.from), query("toDate", range.to), query("page", String(page)), query("limit", String(PAGE_LIMIT))];
        if (profileId) params.push(query("profileId", profileId));
        let reply: ZernioReply;
        try {
          reply = await send("GET", `/analytics?${params.join("&")}`);
        } catch (error) {
          // No plan for analytics, or no account that reports them.
          if (error instanceof ZernioApiError && (error.status === 402 || error.status === 424)) return result("unavailable", { message: error.message });
          throw error;
        }
        if (reply.status === 202) return result("pending");
        const items = pageItems(reply.body, "posts");
        if (!items || !isRecord(reply.body)) throw unreadable("an analytics page");
        if (page === 1) {
          first = { overview: isRecord(reply.body.overview) ? reply.body.overview : null, hasAnalyticsAccess: typeof reply.body.hasAnalyticsAccess === "boolean" ? reply.body.hasAnalyticsAccess : null };
          const message = typeof reply.body.message === "string" && reply.body.message.trim() !== "" ? reply.body.message : null;
          if (reply.body.syncStatus === "pending" && items.length === 0) return result("pending", first);
          if (first.hasAnalyticsAccess === false) return result("unavailable", { ...first, message });
        }
        const identity = await pageIdentity(items, analyticsRowId, sha256);
        if (pages.has(identity)) throw new Error(REPEATED_ANALYTICS_PAGE);
        pages.add(identity);
        for (const item of items) {
          const id = analyticsRowId(item);
          if (id !== undefined && !rows.has(id)) rows.set(id, item as Record<string, unknown>);
        }
        if (!hasMorePages(reply.body, page, rows.size, items.length)) return result("ready", { ...first, posts: [...rows.values()] });
      }
    },
    async listProfiles() {
      const profiles = profilesOf((await send("GET", "/profiles")).body);
      if (!profiles) throw unreadable("a profile list");
      return profiles;
    },
    async connectUrl(platform, profileId) {
      const reply = await send("GET", `/connect/${encodeURIComponent(platform)}?${query("profileId", profileId)}`);
      const url = isRecord(reply.body) ? reply.body.authUrl : undefined;
      if (typeof url !== "string" || !/^https:\/\//i.test(url)) throw unreadable("a connect link");
      return url;
    },
    getPost: (id) => post("GET", `/posts/${encodeURIComponent(id)}`),
    updatePost: (id, body) => post("PUT", `/posts/${encodeURIComponent(id)}`, body),
    async deletePost(id) {
      await send("DELETE", `/posts/${encodeURIComponent(id)}`);
    },
    async retryPost(id) {
      await send("POST", `/posts/${encodeURIComponent(id)}/retry`);
    },
    async createPost(body, requestId) {
      const created = (reply: ZernioReply): ZernioPost => {
        const record = postOfReply(reply.body);
        if (!record) throw new ZernioApiError(reply.status, "Zernio returned success without a post record.");
        const existing = isRecord(reply.body) && isRecord(reply.body.existingPost);
        if (existing && !postMatches(record, body)) throw new SocialsRecoveryMismatchError();
        return record;
      };
      try {
        return created(await send("POST", "/posts", body, requestId));
      } catch (error) {
        if (!lostAnswer(error)) throw error;
      }
      // The first answer was lost: the same request id lets Zernio say it already has the post.
      try {
        return created(await send("POST", "/posts", body, requestId));
      } catch (error) {
        const existingId = error instanceof ZernioApiError && error.status === 409 && isRecord(error.details) ? error.details.existingPostId : undefined;
        if (typeof existingId === "string" && POST_ID.test(existingId)) {
          try {
            return await client.recoverPost(existingId, body);
          } catch (recovery) {
            throw lostAnswer(recovery) ? new SocialsCreateUnconfirmedError() : recovery;
          }
        }
        throw lostAnswer(error) ? new SocialsCreateUnconfirmedError() : error;
      }
    },
    async recoverPost(id, body) {
      const record = postOfReply((await send("GET", `/posts/${encodeURIComponent(id)}`)).body);
      if (!record || !postMatches(record, body, id)) throw new SocialsRecoveryMismatchError();
      return record;
    },
    async validatePost(body) {
      const reply = await send("POST", "/tools/validate/post", body);
      if (!isRecord(reply.body)) throw unreadable("a validation");
      const errors = findingsOf(reply.body.errors, "errors");
      const warnings = findingsOf(reply.body.warnings, "warnings");
      const valid = reply.body.valid !== false && errors.length === 0;
      if (!valid && errors.length === 0) {
        const message = typeof reply.body.message === "string" && reply.body.message.trim() !== "" ? reply.body.message : "Zernio rejected this post.";
        errors.push({ message });
      }
      return { valid, errors, warnings };
    },
  };
  return client;
}
