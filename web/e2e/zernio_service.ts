// Loopback posting services (Zernio, Skool) for the end-to-end tests: HTTPS
// on 127.0.0.1 with a certificate made for the run, the app pointed at it by
// its test hook. Each answers the routes a test sets, Zernio also lists the
// posts it holds as the real one pages and filters them, and each records
// every request it gets. A request for anything else is noted as unserved,
// for the journey to fail on by name rather than meet as a status line.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ZernioPosts } from "./zernio_posts";

export interface ZernioRequest {
  method: string;
  path: string;
  authorization: string | undefined;
  cookie: string | undefined;
  requestId: string | undefined;
  contentType: string | undefined;
  /** The request's body as sent, byte for byte. */
  body: Buffer;
}

export interface Answer {
  status: number;
  body: unknown;
  headers?: Record<string, string>;
}

/** A route answered from the request's query rather than by a set answer; a string is a refusal of the query, noted as unserved. */
type Handler = (query: URLSearchParams) => Answer | string;

/** Where a service's routes live and the test hook's variables that point the app at it. */
interface ServiceKind {
  prefix: string;
  variable: "ZERNIO" | "SKOOL";
}

const ZERNIO: ServiceKind = { prefix: "/api/v1", variable: "ZERNIO" };
const SKOOL: ServiceKind = { prefix: "", variable: "SKOOL" };

export class LoopbackService {
  readonly requests: ZernioRequest[] = [];
  /** The requests no set answer or handler served since the last look, as `METHOD path` and why. */
  private readonly unserved: string[] = [];
  private readonly routes = new Map<string, Answer[]>();
  private readonly handlers = new Map<string, Handler>();
  private readonly observers: ((request: ZernioRequest, answer: Answer) => void)[] = [];

  private constructor(
    private readonly server: Server,
    private readonly ca: string,
    private readonly kind: ServiceKind,
  ) {}

  static async start(kind: ServiceKind): Promise<LoopbackService> {
    const dir = mkdtempSync(join(tmpdir(), "velmar-zernio-"));
    const made = spawnSync(
      "openssl",
      ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", join(dir, "key.pem"), "-out", join(dir, "ca.pem")],
      { encoding: "utf8", timeout: 30_000 },
    );
    if (made.status !== 0) throw new Error(`openssl: ${made.stderr}`);
    let service: LoopbackService | undefined;
    const server = createServer({ key: readFileSync(join(dir, "key.pem")), cert: readFileSync(join(dir, "ca.pem")) }, (request, response) => {
      const chunks: Buffer[] = [];
      request.on("data", (chunk: Buffer) => chunks.push(chunk));
      request.on("end", () => {
        const path = request.url ?? "";
        const header = (name: string) => request.headers[name] as string | undefined;
        const seen: ZernioRequest = {
          method: request.method ?? "", path, authorization: header("authorization"), cookie: header("cookie"), requestId: header("x-request-id"), contentType: header("content-type"), body: Buffer.concat(chunks),
        };
        service!.requests.push(seen);
        const answer = service!.serve(seen);
        response.writeHead(answer.status, { "content-type": "application/json", ...answer.headers });
        response.end(JSON.stringify(answer.body));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    service = new LoopbackService(server, join(dir, "ca.pem"), kind);
    return service;
  }

  private serve(request: ZernioRequest): Answer {
    const answer = this.answerFor(request);
    for (const observer of this.observers) observer(request, answer);
    return answer;
  }

  private answerFor({ method, path }: ZernioRequest): Answer {
    const queued = this.routes.get(`${method} ${path}`) ?? [];
    const set = queued.length > 1 ? queued.shift() : queued[0];
    if (set) return set;
    const url = new URL(path, "https://127.0.0.1");
    const handled = this.handlers.get(`${method} ${url.pathname}`)?.(url.searchParams);
    if (typeof handled === "object") return handled;
    this.unserved.push(`${method} ${path}${handled ? `: ${handled}` : ""}`);
    return handled ? { status: 400, body: { error: handled } } : { status: 404, body: { error: `No route ${path}` } };
  }

  /** Answers `method path` (path with its query, under the service's prefix) with `body`; a second answer for the route comes after the first. */
  answer(method: string, path: string, body: unknown, status = 200, headers?: Record<string, string>): void {
    this.answerAt(method, `${this.kind.prefix}${path}`, body, status, headers);
  }

  /** Answers a path outside the API, such as the storage it hands out for uploads. */
  answerAt(method: string, path: string, body: unknown, status = 200, headers?: Record<string, string>): void {
    const key = `${method} ${path}`;
    this.routes.set(key, [...(this.routes.get(key) ?? []), { status, body, ...(headers ? { headers } : {}) }]);
  }

  /** From now on answers `method path` (under the service's prefix) with this answer alone. */
  change(method: string, path: string, body: unknown, status = 200, headers?: Record<string, string>): void {
    this.routes.delete(`${method} ${this.kind.prefix}${path}`);
    this.answer(method, path, body, status, headers);
  }

  /** Answers `method pathname` (under the service's prefix, any query) by asking `handler`, after the set answers. */
  handle(method: string, pathname: string, handler: Handler): void {
    this.handlers.set(`${method} ${this.kind.prefix}${pathname}`, handler);
  }

  /** Tells `observer` of every request with what it was answered. */
  observe(observer: (request: ZernioRequest, answer: Answer) => void): void {
    this.observers.push(observer);
  }

  /** Fails, naming them, when the app asked for anything the test did not set up since the last look. */
  expectAllServed(): void {
    const unserved = this.unserved.splice(0);
    if (unserved.length > 0) throw new Error(`the loopback service was asked for what it does not serve: ${JSON.stringify(unserved)}`);
  }

  /** The service's own address, where it stores uploads and serves media. */
  origin(): string {
    return `https://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  env(): Record<string, string> {
    const { prefix, variable } = this.kind;
    return { [`VELMAR_TEST_${variable}_BASE`]: `${this.origin()}${prefix}`, [`VELMAR_TEST_${variable}_CA`]: this.ca };
  }

  stop(): void {
    this.server.close();
  }
}

export type ZernioService = LoopbackService & { readonly posts: ZernioPosts };
export const ZernioService = {
  start: async (): Promise<ZernioService> => {
    const service = await LoopbackService.start(ZERNIO);
    return Object.assign(service, { posts: new ZernioPosts(service) });
  },
};
export type SkoolService = LoopbackService;
export const SkoolService = { start: () => LoopbackService.start(SKOOL) };
