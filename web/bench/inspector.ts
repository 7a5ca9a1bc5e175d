// A client of the engine's remote inspector, which a program of the engine
// serves over HTTP when started with WEBKIT_INSPECTOR_HTTP_SERVER (WebDriver
// cannot drive the same program meanwhile). It reaches what nothing else
// outside the page can: the page's collector and its heap. Its WebSocket is
// its own because a heap snapshot is one message of many megabytes, past what
// Node's built-in client takes.
import { randomBytes } from "node:crypto";
import { request } from "node:http";
import type { Duplex } from "node:stream";
import { until } from "../e2e/app_session";

const CALL_MS = 120_000;

/** One page of the program, spoken to through its inspector. */
export interface Inspector {
  /** Sends a command to the page and gives its result. */
  call(method: string, params?: Record<string, unknown>): Promise<any>;
  /** The value of an expression evaluated in the page, a promise awaited. */
  evaluate(expression: string): Promise<unknown>;
  /** Calls a function of the page's with values, a promise awaited: the same source every time, so the page keeps no new program per call. */
  apply(declaration: string, ...values: unknown[]): Promise<unknown>;
  /** Hands each event of the page named `method` (such as "Memory.trackingUpdate") to `handler`. */
  on(method: string, handler: (params: any) => void): void;
  close(): void;
}

/** The page the program at `port` serves first, once its inspector lists it. */
export async function openInspector(port: number): Promise<Inspector> {
  const listing = await until(
    () => fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(5000) }).then((r) => r.text().then((text) => /ws=' \+ window\.location\.host \+ '([^']+)'/.exec(text)?.[1]), () => undefined),
    "the inspector to list the page",
    60_000,
    200,
  );
  const socket = await upgrade(port, listing);
  const page = new PageChannel(socket);
  await until(() => page.target, "the inspector's page target", 30_000, 20);
  return page;
}

function upgrade(port: number, path: string): Promise<Duplex> {
  return new Promise((resolve, reject) => {
    const headers = { Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13", "Sec-WebSocket-Key": randomBytes(16).toString("base64") };
    const req = request({ host: "127.0.0.1", port, path, headers, timeout: 30_000 });
    req.on("upgrade", (_response, socket, head) => {
      // Each call has its own bound; an idle connection stays open.
      socket.setTimeout(0);
      if (head.length) socket.unshift(head);
      resolve(socket);
    });
    req.on("timeout", () => req.destroy(new Error("the inspector did not take the connection")));
    req.on("error", reject);
    req.end();
  });
}

// Commands to the page travel wrapped in the inspector's target messages.
class PageChannel implements Inspector {
  target: string | undefined;
  #next = 0;
  #window: string | undefined;
  #waiting = new Map<number, { resolve: (value: any) => void; reject: (error: Error) => void }>();
  #handlers = new Map<string, (params: any) => void>();
  #input: Buffer = Buffer.alloc(0);
  #parts: Buffer[] = [];

  constructor(private readonly socket: Duplex) {
    socket.on("data", (chunk: Buffer) => this.#receive(chunk));
    socket.on("close", () => this.#failAll(new Error("the inspector closed the connection")));
  }

  async call(method: string, params: Record<string, unknown> = {}): Promise<any> {
    const id = ++this.#next;
    const answer = new Promise<any>((resolve, reject) => this.#waiting.set(id, { resolve, reject }));
    this.#send(JSON.stringify({ id: ++this.#next, method: "Target.sendMessageToTarget", params: { targetId: this.target, message: JSON.stringify({ id, method, params }) } }));
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<never>((_resolve, reject) => {
      timer = setTimeout(() => {
        this.#waiting.delete(id);
        reject(new Error(`the page did not answer ${method} within ${CALL_MS / 1000} s`));
      }, CALL_MS);
    });
    try {
      return await Promise.race([answer, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  async evaluate(expression: string): Promise<unknown> {
    const { result, wasThrown } = await this.call("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (wasThrown) throw new Error(`the page threw: ${result?.description ?? JSON.stringify(result)}`);
    return result?.value;
  }

  async apply(declaration: string, ...values: unknown[]): Promise<unknown> {
    this.#window ??= (await this.call("Runtime.evaluate", { expression: "window" })).result.objectId as string;
    const args = values.map((value) => ({ value }));
    const { result, wasThrown } = await this.call("Runtime.callFunctionOn", { objectId: this.#window, functionDeclaration: declaration, arguments: args, returnByValue: true, awaitPromise: true });
    if (wasThrown) throw new Error(`the page threw: ${result?.description ?? JSON.stringify(result)}`);
    return result?.value;
  }

  on(method: string, handler: (params: any) => void): void {
    this.#handlers.set(method, handler);
  }

  close(): void {
    this.socket.destroy();
  }

  #message(text: string): void {
    const message = JSON.parse(text);
    if (message.method === "Target.targetCreated") this.target ??= message.params.targetInfo.targetId;
    if (message.method !== "Target.dispatchMessageFromTarget") return;
    const inner = JSON.parse(message.params.message);
    if (inner.method !== undefined) this.#handlers.get(inner.method)?.(inner.params);
    const waiting = inner.id === undefined ? undefined : this.#waiting.get(inner.id);
    if (!waiting) return;
    this.#waiting.delete(inner.id);
    if (inner.error) waiting.reject(new Error(`${inner.error.message ?? JSON.stringify(inner.error)}`));
    else waiting.resolve(inner.result);
  }

  #failAll(error: Error): void {
    for (const { reject } of this.#waiting.values()) reject(error);
    this.#waiting.clear();
  }

  // A client's frames are masked; the server's are not.
  #send(text: string): void {
    const payload = Buffer.from(text);
    const mask = randomBytes(4);
    const length = payload.length;
    const header = length < 126 ? Buffer.from([0x81, 0x80 | length]) : Buffer.alloc(length < 65536 ? 4 : 10);
    if (length >= 126 && length < 65536) {
      header[0] = 0x81;
      header[1] = 0x80 | 126;
      header.writeUInt16BE(length, 2);
    } else if (length >= 65536) {
      header[0] = 0x81;
      header[1] = 0x80 | 127;
      header.writeBigUInt64BE(BigInt(length), 2);
    }
    for (let i = 0; i < length; i++) payload[i]! ^= mask[i % 4]!;
    this.socket.write(Buffer.concat([header, mask, payload]));
  }

  #receive(chunk: Buffer): void {
    this.#input = this.#input.length ? Buffer.concat([this.#input, chunk]) : chunk;
    for (;;) {
      if (this.#input.length < 2) return;
      const final = (this.#input[0]! & 0x80) !== 0;
      const opcode = this.#input[0]! & 0x0f;
      let length = this.#input[1]! & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (this.#input.length < 4) return;
        length = this.#input.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (this.#input.length < 10) return;
        length = Number(this.#input.readBigUInt64BE(2));
        offset = 10;
      }
      if (this.#input.length < offset + length) return;
      const data = this.#input.subarray(offset, offset + length);
      this.#input = this.#input.subarray(offset + length);
      if (opcode === 0x8) return void this.socket.destroy();
      if (opcode === 0x9 || opcode === 0xa) continue;
      this.#parts.push(Buffer.from(data));
      if (!final) continue;
      const text = Buffer.concat(this.#parts).toString("utf8");
      this.#parts = [];
      this.#message(text);
    }
  }
}

/** The page's heap after a collection: its size and its objects counted by class. */
export interface HeapFigure {
  mib: number;
  counts: Record<string, number>;
}

/** Makes the page collect its garbage. */
export async function collect(page: Inspector): Promise<void> {
  for (let i = 0; i < 2; i++) await page.call("Heap.gc");
}

/**
 * The engine's own count of the page's process memory, by kind, in MiB,
 * as of its last report (about one a second) since `track` began.
 */
export async function trackMemory(page: Inspector): Promise<() => Record<string, number>> {
  let last: Record<string, number> = {};
  page.on("Memory.trackingUpdate", ({ event }: { event: { categories: { type: string; size: number }[] } }) => {
    last = Object.fromEntries(event.categories.filter(({ size }) => size > 0).map(({ type, size }) => [type, size / (1024 * 1024)]));
  });
  await page.call("Memory.startTracking");
  return () => last;
}

/** Collects the page's garbage, then reads its heap from a snapshot. */
export async function collectedHeap(page: Inspector): Promise<HeapFigure> {
  await collect(page);
  const { snapshotData } = await page.call("Heap.snapshot");
  // Each node: id, size, class name index, flags.
  const { nodes, nodeClassNames } = JSON.parse(snapshotData) as { nodes: number[]; nodeClassNames: string[] };
  const counts: Record<string, number> = {};
  let bytes = 0;
  for (let i = 0; i < nodes.length; i += 4) {
    bytes += nodes[i + 1]!;
    const name = nodeClassNames[nodes[i + 2]!]!;
    counts[name] = (counts[name] ?? 0) + 1;
  }
  return { mib: bytes / (1024 * 1024), counts };
}
