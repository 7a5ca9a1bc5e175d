// A loopback Zernio for the end-to-end tests: HTTPS on 127.0.0.1 with a
// certificate made for the run, the app pointed at it by its test hook.
// It answers the routes a test sets and records every request it gets.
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
}

export class ZernioService {
  readonly requests: ZernioRequest[] = [];
  private readonly routes = new Map<string, { status: number; body: unknown }>();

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
      request.resume();
      request.on("end", () => {
        const path = request.url ?? "";
        service!.requests.push({ method: request.method ?? "", path, authorization: request.headers.authorization });
        const answer = service!.routes.get(`${request.method} ${path}`) ?? { status: 404, body: { error: `No route ${path}` } };
        response.writeHead(answer.status, { "content-type": "application/json" });
        response.end(JSON.stringify(answer.body));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    service = new ZernioService(server, join(dir, "ca.pem"));
    return service;
  }

  /** Answers `method path` (path with its query, under /api/v1) with `body`. */
  answer(method: string, path: string, body: unknown, status = 200): void {
    this.routes.set(`${method} /api/v1${path}`, { status, body });
  }

  env(): Record<string, string> {
    return { VELMAR_TEST_ZERNIO_BASE: `https://127.0.0.1:${(this.server.address() as AddressInfo).port}/api/v1`, VELMAR_TEST_ZERNIO_CA: this.ca };
  }

  stop(): void {
    this.server.close();
  }
}
