// A loopback Zernio for the end-to-end tests: HTTPS on 127.0.0.1 with a
// certificate made for the run, the app pointed at it by its test hook.
// It answers the routes a test sets (in turn, the last answer staying) and
// records every request it gets.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface ZernioRequest {
  method: string;
  path: string;
  authorization: string | undefined;
  requestId: string | undefined;
  contentType: string | undefined;
  /** The request's body as sent, byte for byte. */
  body: Buffer;
}

interface Answer {
  status: number;
  body: unknown;
  headers?: Record<string, string>;
}

export class ZernioService {
  readonly requests: ZernioRequest[] = [];
  private readonly routes = new Map<string, Answer[]>();

  private constructor(
    private readonly server: Server,
    private readonly ca: string,
  ) {}

  static async start(): Promise<ZernioService> {
    const dir = mkdtempSync(join(tmpdir(), "velmar-zernio-"));
    const made = spawnSync(
      "openssl",
      ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", join(dir, "key.pem"), "-out", join(dir, "ca.pem")],
      { encoding: "utf8", timeout: 30_000 },
    );
    if (made.status !== 0) throw new Error(`openssl: ${made.stderr}`);
    let service: ZernioService | undefined;
    const server = createServer({ key: readFileSync(join(dir, "key.pem")), cert: readFileSync(join(dir, "ca.pem")) }, (request, response) => {
      const chunks: Buffer[] = [];
      request.on("data", (chunk: Buffer) => chunks.push(chunk));
      request.on("end", () => {
        const path = request.url ?? "";
        const header = (name: string) => request.headers[name] as string | undefined;
        service!.requests.push({
          method: request.method ?? "", path, authorization: header("authorization"), requestId: header("x-request-id"), contentType: header("content-type"), body: Buffer.concat(chunks),
        });
        const queued = service!.routes.get(`${request.method} ${path}`) ?? [];
        const answer: Answer = (queued.length > 1 ? queued.shift() : queued[0]) ?? { status: 404, body: { error: `No route ${path}` } };
        response.writeHead(answer.status, { "content-type": "application/json", ...answer.headers });
        response.end(JSON.stringify(answer.body));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    service = new ZernioService(server, join(dir, "ca.pem"));
    return service;
  }

  /** Answers `method path` (path with its query, under /api/v1) with `body`; a second answer for the route comes after the first. */
  answer(method: string, path: string, body: unknown, status = 200, headers?: Record<string, string>): void {
    this.answerAt(method, `/api/v1${path}`, body, status, headers);
  }

  /** Answers a path outside the API, such as the storage it hands out for uploads. */
  answerAt(method: string, path: string, body: unknown, status = 200, headers?: Record<string, string>): void {
    const key = `${method} ${path}`;
    this.routes.set(key, [...(this.routes.get(key) ?? []), { status, body, ...(headers ? { headers } : {}) }]);
  }

  /** From now on answers `method path` (under /api/v1) with this answer alone. */
  change(method: string, path: string, body: unknown, status = 200, headers?: Record<string, string>): void {
    this.routes.delete(`${method} /api/v1${path}`);
    this.answer(method, path, body, status, headers);
  }

  /** The service's own address, where it stores uploads and serves media. */
  origin(): string {
    return `https://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  env(): Record<string, string> {
    return { VELMAR_TEST_ZERNIO_BASE: `${this.origin()}/api/v1`, VELMAR_TEST_ZERNIO_CA: this.ca };
  }

  stop(): void {
    this.server.close();
  }
}
