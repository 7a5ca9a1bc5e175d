// Cold start and opening large Markdown documents in the real app, beside the
// same engine's own browser: a bare window for the cold start, and the same
// document shown as static HTML for the documents. Each side is launched the
// same way (through WebKitWebDriver) and timed from launch until the page
// holds what it should (the app's toolbar; for a document, first its opening
// heading, editable in the app, then its last line); memory is that of the
// program and its web processes once the last line is there, so the whole
// document is loaded on both sides. Ours and the peer run alternately.
// Prints medians and ratios; asserts nothing.
//   BENCH_DOCUMENTS_ONLY=1 (no cold start) BENCH_DOCUMENT_MIB=1 (that size only) npm run bench -- open_document
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, until } from "../e2e/app_session";
import { markdownToHtml } from "../src/model/markdown";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";
import { memoryMiB } from "./processMemory";

const FIRST_LINE = "Section 0";
const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };

interface Figure {
  /** From launch to each probe's answer, in the probes' order. */
  ms: number[];
  mib: number;
}

const APP_READY = `return document.querySelector("header.toolbar") !== null;`;
// The document's text as the app holds it: in the visual editor, else raw.
const appHolds = (line: string) => `const sheet = document.querySelector(".markdown-editor-sheet [contenteditable=true]");
  const raw = document.querySelector(".markdown-editor textarea");
  const text = (sheet && sheet.textContent) || (raw && raw.value) || "";
  return text.includes(${JSON.stringify(line)});`;
const peerHas = (line: string) => `document.body !== null && document.body.textContent.includes(${JSON.stringify(line)})`;
const APP_OPENED = [appHolds(FIRST_LINE), appHolds(LAST_LINE)];
const PEER_SHOWN = [`return ${peerHas(FIRST_LINE)};`, `return document.readyState === "complete" && ${peerHas(LAST_LINE)};`];
const PEER_READY = `return document.readyState === "complete";`;

// A probe sent while the page it ran in was replaced (the peer's document
// loading over its blank page) is sent again.
const stillNavigating = (error: Error) => {
  if (/no such frame|before the unload event/.test(error.message)) return false;
  throw error;
};

// One launch in a fresh home: `prepare` writes what the launch needs there
// and gives the program's arguments and the page to load once the session exists.
type Launch = (library: string) => { args: string[]; url?: string };

async function launch(program: "velmar" | "peer", prepare: Launch, probes: string[]): Promise<Figure> {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  const { args, url } = prepare(library);
  const started = performance.now();
  const session = await AppSession.start(home.env, args, { peer: program === "peer" ? PEER : undefined });
  try {
    if (url) await session.command("POST", "/url", { url });
    const ms: number[] = [];
    for (const probe of probes) {
      await until(() => session.execute(probe).catch(stillNavigating), `${program} to show the page`, 900000, 20);
      ms.push(performance.now() - started);
    }
    const [pid] = appProcessIds(home.home, session.program);
    return { ms, mib: memoryMiB(pid ?? -1) };
  } finally {
    await session.quit();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function compare(label: string, points: string[], rounds: number, ours: () => Promise<Figure>, peer: () => Promise<Figure>): Promise<void> {
  const mine: Figure[] = [];
  const theirs: Figure[] = [];
  for (let round = 0; round < rounds; round++) {
    mine.push(await ours());
    theirs.push(await peer());
  }
  const times = points.map((point, index) => {
    const [ms, peerMs] = [median(mine.map((f) => f.ms[index]!)), median(theirs.map((f) => f.ms[index]!))];
    return `${point} ${ms.toFixed(0)} ms vs ${peerMs.toFixed(0)} ms (ratio ${(ms / peerMs).toFixed(2)})`;
  });
  const [mib, peerMib] = [median(mine.map((f) => f.mib)), median(theirs.map((f) => f.mib))];
  console.log(`${label}: ${times.join(", ")}, memory ${mib.toFixed(0)} MiB vs ${peerMib.toFixed(0)} MiB (ratio ${(mib / peerMib).toFixed(2)})`);
}

it("starts cold and opens documents of 1 MiB and 10 MiB beside the same engine's browser", async () => {
  const nothing: Launch = () => ({ args: [] });
  if (!process.env.BENCH_DOCUMENTS_ONLY)
    await compare("cold start against a bare window", ["ready"], 5, () => launch("velmar", nothing, [APP_READY]), () => launch("peer", nothing, [PEER_READY]));
  const sizes = [
    [MIB, 3],
    [10 * MIB, 2],
  ] as const;
  for (const [bytes, rounds] of sizes.filter(([bytes]) => !process.env.BENCH_DOCUMENT_MIB || bytes === Number(process.env.BENCH_DOCUMENT_MIB) * MIB)) {
    const text = markdownOf(bytes);
    const page = `<!doctype html><html><head><meta charset="utf-8"><title>Bench</title></head><body>${markdownToHtml(text)}</body></html>`;
    const written = (library: string, name: string, content: string) => {
      const path = join(library, name);
      writeFileSync(path, content);
      return path;
    };
    await compare(
      `${bytes / MIB} MiB editable against static HTML`,
      ["first screen", "whole document"],
      rounds,
      () => launch("velmar", (library) => ({ args: [written(library, "Bench.md", text)] }), APP_OPENED),
      () => launch("peer", (library) => ({ args: [], url: pathToFileURL(written(library, "Bench.html", page)).href }), PEER_SHOWN),
    );
  }
}, 1_800_000);
