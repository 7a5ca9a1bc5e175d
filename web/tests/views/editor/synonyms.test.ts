// @vitest-environment node
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, get, type Server } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { matchCase, synonymPhrase } from "../../../src/views/editor/synonyms/phrase";
import { bubblePlacement } from "../../../src/views/editor/synonyms/bubblePlacement";
import {
  LOOKUP_TIMEOUT_MS,
  SYNONYMS_FAILED,
  SynonymLookup,
  lookupAddress,
  readSynonyms,
  type SynonymLookupOptions,
} from "../../../src/views/editor/synonyms/synonymLookup";

describe("which selections offer synonyms", () => {
  it.each([
    ["happy", { phrase: "happy", words: 1 }],
    ["well-known", { phrase: "well-known", words: 1 }],
    ["  “quick   fox,”  ", { phrase: "quick fox", words: 2 }],
    ["don't", { phrase: "don't", words: 1 }],
    ["Über 2", { phrase: "Über 2", words: 2 }],
    ["one two three", null],
    ["line\nbreak", null],
    ["...", null],
    ["-dash", null],
    ["a/b", null],
    [`${"a".repeat(40)} ${"b".repeat(40)}`, null],
    [`${"a".repeat(39)} ${"b".repeat(40)}`, { phrase: `${"a".repeat(39)} ${"b".repeat(40)}`, words: 2 }],
  ])("%j → %j", (selected, expected) => expect(synonymPhrase(selected)).toEqual(expected));

  it.each([
    ["HAPPY", "glad", "GLAD"],
    ["Happy", "glad", "Glad"],
    ["happy", "Glad", "Glad"],
    ["happy", "glad", "glad"],
    ["WELL-KNOWN", "famous", "FAMOUS"],
  ])("a choice for %j: %j becomes %j", (selected, word, expected) => expect(matchCase(selected, word)).toBe(expected));
});

describe("reading the service", () => {
  it("keeps at most 12 trimmed, new words that are not the phrase", () => {
    const answer = [
      { word: " glad ", score: 9 },
      { word: "Happy" },
      { word: "GLAD", score: 1 },
      { word: "" },
      { score: 3 },
      "text",
      ...Array.from({ length: 20 }, (_, i) => ({ word: `w${i}`, score: i })),
    ];
    const words = readSynonyms(answer, "happy")!;
    expect(words).toHaveLength(12);
    expect(words.slice(0, 2)).toEqual([
      { word: "glad", score: 9 },
      { word: "w0", score: 0 },
    ]);
    expect(readSynonyms({ word: "glad" }, "happy")).toBeNull();
  });

  it.each([
    ["https://words.example", "happy", "https://words.example/words?max=12&rel_syn=happy"],
    ["https://words.example/base?x=1", "quick fox", "https://words.example/words?max=12&ml=quick+fox"],
    ["https://words.example", "o'neil&x=1", null],
    ["https://words.example", "café", "https://words.example/words?max=12&rel_syn=caf%C3%A9"],
    ["http://words.example", "happy", null],
    ["file:///etc", "happy", null],
    ["not an address", "happy", null],
  ])("asks %s about %j at %j", (origin, phrase, expected) => expect(lookupAddress(origin, phrase)).toBe(expected));

  it("places the bubble above, below or on the roomier side", () => {
    const editor = { left: 0, top: 0, right: 600, bottom: 400 };
    expect(bubblePlacement(editor, { left: 290, right: 310, top: 200, bottom: 220 }, 100)).toEqual({ left: 140, top: 92, width: 320, maxHeight: 100 });
    expect(bubblePlacement(editor, { left: 0, right: 10, top: 20, bottom: 40 }, 100)).toEqual({ left: 12, top: 48, width: 320, maxHeight: 100 });
    expect(bubblePlacement({ ...editor, right: 100, bottom: 100 }, { left: 40, right: 60, top: 40, bottom: 60 }, 300)).toEqual({
      left: 12,
      top: -8,
      width: 120,
      maxHeight: 40,
    });
  });
});

// A word service on loopback HTTPS with a certificate made for the test.
describe("looking words up over HTTPS", () => {
  let dir: string;
  let server: Server;
  let origin: string;
  let ca: Buffer;
  let requests: string[];
  let reply: (path: string) => { status: number; body: string } | null;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "velmar-words-"));
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", join(dir, "key.pem"), "-out", join(dir, "cert.pem"), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
    ca = readFileSync(join(dir, "cert.pem"));
    server = createServer({ key: readFileSync(join(dir, "key.pem")), cert: ca }, (request, response) => {
      requests.push(request.url!);
      const answer = reply(request.url!);
      if (!answer) return; // never answers
      response.writeHead(answer.status, { "content-type": "application/json" }).end(answer.body);
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    origin = `https://127.0.0.1:${(server.address() as { port: number }).port}`;
  });
  afterAll(() => {
    server.closeAllConnections();
    server.close();
    rmSync(dir, { recursive: true, force: true });
  });
  beforeEach(() => {
    requests = [];
    reply = () => ({ status: 200, body: JSON.stringify([{ word: "glad", score: 5 }]) });
  });

  // The page's fetch, here over node's HTTPS client trusting the test certificate.
  const fetchTrusting: SynonymLookupOptions["fetch"] = (url, { signal }) =>
    new Promise((resolve, reject) => {
      const request = get(url, { ca, signal }, (response) => {
        let body = "";
        response.on("data", (chunk) => (body += chunk));
        response.on("end", () => resolve({ ok: response.statusCode! >= 200 && response.statusCode! < 300, json: async () => JSON.parse(body) }));
      });
      request.on("error", reject);
    });

  /** A clock the test moves: timers fire only when told. */
  function manualClock() {
    const timers = new Map<number, () => void>();
    let next = 0;
    return {
      setTimer: (run: () => void, ms: number) => (expect(ms).toBe(LOOKUP_TIMEOUT_MS), timers.set(++next, run), next),
      clearTimer: (id: unknown) => void timers.delete(id as number),
      fireAll: () => [...timers.values()].forEach((run) => run()),
      pending: () => timers.size,
    };
  }
  const lookupWith = (clock = manualClock()) => new SynonymLookup({ origin, fetch: fetchTrusting, ...clock });

  it("answers from the service, then from the cache by the phrase in lower case", async () => {
    const lookup = lookupWith();
    expect(await lookup.lookup("Happy")).toEqual({ kind: "loaded", words: [{ word: "glad", score: 5 }] });
    expect(await lookup.lookup("happy")).toEqual({ kind: "loaded", words: [{ word: "glad", score: 5 }] });
    expect(requests).toEqual(["/words?max=12&rel_syn=Happy"]);
  });

  it.each([
    ["an error status", { status: 500, body: "[]" }, { kind: "error", message: SYNONYMS_FAILED }],
    ["an answer that is not a list", { status: 200, body: '{"word":"glad"}' }, { kind: "error", message: SYNONYMS_FAILED }],
    ["text that is not JSON", { status: 200, body: "<html>" }, { kind: "error", message: SYNONYMS_FAILED }],
    ["an empty list", { status: 200, body: "[]" }, { kind: "empty" }],
  ])("turns %s into a quiet answer", async (_, answer, expected) => {
    reply = () => answer;
    expect(await lookupWith().lookup("happy")).toEqual(expected);
  });

  it("gives up after the time limit with the failure text, and tells an abort apart", async () => {
    reply = () => null;
    const clock = manualClock();
    const lookup = lookupWith(clock);
    const timedOut = lookup.lookup("slow");
    await expect.poll(() => requests.length).toBe(1);
    clock.fireAll();
    expect(await timedOut).toEqual({ kind: "error", message: SYNONYMS_FAILED });

    const moved = new AbortController();
    const aborted = lookup.lookup("slower", moved.signal);
    await expect.poll(() => requests.length).toBe(2);
    moved.abort();
    expect(await aborted).toEqual({ kind: "aborted" });
    expect(clock.pending()).toBe(0);
  });

  it("never asks a service that is not HTTPS", async () => {
    const lookup = new SynonymLookup({ origin: origin.replace("https:", "http:"), fetch: fetchTrusting });
    expect(await lookup.lookup("happy")).toEqual({ kind: "error", message: SYNONYMS_FAILED });
    expect(requests).toEqual([]);
  });
});
