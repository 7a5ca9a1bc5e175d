// Cold start and opening large Markdown documents in the real app, beside the
// same engine's own browser: a bare window for the cold start, and the same
// document shown as static HTML for the documents. Each side is launched the
// same way (through WebKitWebDriver) and timed from launch until the page
// holds what it should (the app's toolbar; the document's last line, editable
// in the app); memory is that of the program and its web processes then.
// Ours and the peer run alternately. Prints medians and ratios; asserts nothing.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, until } from "../e2e/app_session";
import { markdownToHtml } from "../src/model/markdown";
import { memoryMiB } from "./processMemory";

const MIB = 1024 * 1024;
const LAST_LINE = "The closing paragraph of the benchmark document.";
const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };

// Headings, paragraphs, lists and a little inline formatting, to `bytes`.
function markdownOf(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const block =
      i % 10 === 0
        ? `## Section ${i / 10}\n\n`
        : i % 3 === 0
          ? `- item ${i} with **bold** text\n- another item with a [link](https://example.com/${i})\n\n`
          : `Paragraph ${i}: plain words that fill a line of ordinary prose, with *emphasis* and \`code\` spans.\n\n`;
    parts.push(block);
    size += block.length;
  }
  parts.push(`${LAST_LINE}\n`);
  return parts.join("");
}

interface Figure {
  ms: number;
  mib: number;
}

const APP_READY = `return document.querySelector("header.toolbar") !== null;`;
const APP_EDITABLE = `const sheet = document.querySelector(".markdown-editor-sheet [contenteditable=true]");
  const raw = document.querySelector(".markdown-editor textarea");
  const text = (sheet && sheet.textContent) || (raw && raw.value) || "";
  return text.includes(${JSON.stringify(LAST_LINE)});`;
const PEER_SHOWN = `return document.readyState === "complete" && document.body !== null && document.body.textContent.includes(${JSON.stringify(LAST_LINE)});`;
const PEER_READY = `return document.readyState === "complete";`;

// One launch in a fresh home: `prepare` writes what the launch needs there
// and gives the program's arguments and the page to load once the session exists.
type Launch = (library: string) => { args: string[]; url?: string };

async function launch(program: "velmar" | "peer", prepare: Launch, probe: string): Promise<Figure> {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  const { args, url } = prepare(library);
  const started = performance.now();
  const session = await AppSession.start(home.env, args, program === "peer" ? PEER : undefined);
  try {
    if (url) await session.command("POST", "/url", { url });
    await until(() => session.execute(probe), `${program} to show the page`, 300000, 20);
    const ms = performance.now() - started;
    const [pid] = appProcessIds(home.home, session.program);
    return { ms, mib: memoryMiB(pid ?? -1) };
  } finally {
    await session.quit();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function compare(label: string, rounds: number, ours: () => Promise<Figure>, peer: () => Promise<Figure>): Promise<void> {
  const mine: Figure[] = [];
  const theirs: Figure[] = [];
  for (let round = 0; round < rounds; round++) {
    mine.push(await ours());
    theirs.push(await peer());
  }
  const [ms, peerMs] = [median(mine.map((f) => f.ms)), median(theirs.map((f) => f.ms))];
  const [mib, peerMib] = [median(mine.map((f) => f.mib)), median(theirs.map((f) => f.mib))];
  console.log(
    `${label}: ${ms.toFixed(0)} ms vs ${peerMs.toFixed(0)} ms (ratio ${(ms / peerMs).toFixed(2)}), ` +
      `memory ${mib.toFixed(0)} MiB vs ${peerMib.toFixed(0)} MiB (ratio ${(mib / peerMib).toFixed(2)})`,
  );
}

it("starts cold and opens documents of 1 MiB and 10 MiB beside the same engine's browser", async () => {
  const nothing: Launch = () => ({ args: [] });
  await compare("cold start against a bare window", 5, () => launch("velmar", nothing, APP_READY), () => launch("peer", nothing, PEER_READY));
  for (const [bytes, rounds] of [
    [MIB, 3],
    [10 * MIB, 2],
  ] as const) {
    const text = markdownOf(bytes);
    const page = `<!doctype html><html><head><meta charset="utf-8"><title>Bench</title></head><body>${markdownToHtml(text)}</body></html>`;
    const written = (library: string, name: string, content: string) => {
      const path = join(library, name);
      writeFileSync(path, content);
      return path;
    };
    await compare(
      `${bytes / MIB} MiB editable against static HTML`,
      rounds,
      () => launch("velmar", (library) => ({ args: [written(library, "Bench.md", text)] }), APP_EDITABLE),
      () => launch("peer", (library) => ({ args: [], url: pathToFileURL(written(library, "Bench.html", page)).href }), PEER_SHOWN),
    );
  }
}, 1_800_000);
