// The posts a loopback Zernio holds, listed as the real service lists them:
// a page of at most 100 at a time with the count of pages, only the days and
// the profile asked for. A post the service answered a create with is held
// from then on, as the real service keeps what it made. Their analytics are
// refused as for an account without the analytics plan, unless a test sets
// an answer.
import type { Answer, LoopbackService } from "./zernio_service";

const MAX_LIMIT = 100;
const QUERY = new Set(["page", "limit", "dateFrom", "dateTo", "profileId"]);
const ANALYTICS_QUERY = new Set(["source", "fromDate", "toDate", "page", "limit", "profileId"]);
const DAY_MS = 86_400_000;
const DAY = /^\d{4}-\d{2}-\d{2}$/;

type Post = Record<string, unknown>;

const isRecord = (value: unknown): value is Post => typeof value === "object" && value !== null && !Array.isArray(value);
const count = (text: string | null, fallback: number) => (text === null ? fallback : /^[1-9]\d*$/.test(text) ? Number(text) : NaN);

/** When a post counts for a range of days: its schedule, else its publication, else its making. */
function whenOf(post: Post): number {
  const at = [post.scheduledFor, post.publishedAt, post.createdAt].find((value): value is string => typeof value === "string");
  return at === undefined ? NaN : Date.parse(at);
}

/** A day or a time of the query as a bound in milliseconds; a day as `to` takes in the whole day. */
function bound(text: string | null, end: boolean): number | undefined {
  if (text === null) return undefined;
  const at = Date.parse(text);
  return DAY.test(text) && end ? at + DAY_MS - 1 : at;
}

export class ZernioPosts {
  private readonly held: Post[] = [];

  constructor(service: LoopbackService, private readonly now: () => number = Date.now) {
    service.handle("GET", "/posts", (query) => this.list(query));
    service.handle("GET", "/analytics", (query) => {
      const unknown = [...query.keys()].filter((key) => !ANALYTICS_QUERY.has(key));
      return unknown.length > 0 ? `the analytics take no ${unknown.join(", ")}` : { status: 402, body: { error: "Analytics require the analytics add-on." } };
    });
    service.observe((request, answer) => {
      if (request.method !== "POST" || request.path !== "/api/v1/posts" || answer.status >= 300 || !isRecord(answer.body)) return;
      const post = isRecord(answer.body.post) ? answer.body.post : answer.body;
      if (typeof post._id === "string") this.hold({ createdAt: new Date(this.now()).toISOString(), ...post });
    });
  }

  /** Holds `post` (its `_id` and a date among `scheduledFor`, `publishedAt`, `createdAt`; `profileId` limits the profiles that list it). */
  hold(post: Post): void {
    if (typeof post._id !== "string" || Number.isNaN(whenOf(post))) throw new Error(`a held post needs an _id and a date: ${JSON.stringify(post)}`);
    this.held.push(post);
  }

  private list(query: URLSearchParams): Answer | string {
    const unknown = [...query.keys()].filter((key) => !QUERY.has(key));
    if (unknown.length > 0) return `the posts list takes no ${unknown.join(", ")}`;
    const page = count(query.get("page"), 1);
    const limit = count(query.get("limit"), 10);
    if (!(page >= 1) || !(limit >= 1 && limit <= MAX_LIMIT)) return `the posts list takes a page from 1 and a limit from 1 to ${MAX_LIMIT}`;
    const from = bound(query.get("dateFrom"), false);
    const to = bound(query.get("dateTo"), true);
    if ((from !== undefined && Number.isNaN(from)) || (to !== undefined && Number.isNaN(to))) return "the posts list takes dates as ISO days or times";
    const profileId = query.get("profileId");
    const matching = this.held.filter((post) => {
      const when = whenOf(post);
      // A post the service made holds no profile here: it lists under any.
      return (from === undefined || when >= from) && (to === undefined || when <= to) && (profileId === null || post.profileId === undefined || post.profileId === profileId);
    });
    const posts = matching.slice((page - 1) * limit, page * limit);
    return { status: 200, body: { posts, pagination: { page, limit, total: matching.length, pages: Math.ceil(matching.length / limit) } } };
  }
}
