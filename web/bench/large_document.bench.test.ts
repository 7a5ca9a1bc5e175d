// A 5 MiB document in the real app, met as a person meets it: real clicks and
// key presses through the X server (under a window manager), and the screen
// read back until it changes (build/test/velmar-key-to-screen). Each figure is
// printed beside the same step with a small document, measured alternately in
// the same run:
// - opening from the Folders list: from the click until the editor's area
//   first changes on screen (a loading sign or the text), and until the
//   document's last line is in the editor;
// - typing: from each key press until its character is on screen;
// - making a new file while the document is open: from the Return that names
//   it until its empty editor has the keyboard.
// Prints medians and ratios; asserts nothing. BENCH_STEPS picks the steps
// (any of open, typing, new; all by default) and BENCH_ROUNDS their rounds:
//   BENCH_STEPS=typing BENCH_ROUNDS=3 npm run bench -- large_document
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, repoRoot, until } from "../e2e/app_session";
import { addDraftsFolder, appStatePath, findNow, folderRow, seedLibrary } from "../e2e/layout_library";
import { RealWindow } from "../e2e/real_input";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";

const KEY_TO_SCREEN = join(repoRoot, "build/test/velmar-key-to-screen");
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);
const STEPS = new Set((process.env.BENCH_STEPS ?? "open,typing,new").split(","));
// Pairs of a character and its deletion, so the line keeps its length.
const KEYS = Array.from({ length: 36 }, (_, i) => (i % 2 === 0 ? "x" : "BackSpace"));
// Pauses between keys, spread over a typist's range: short ones fall before,
// long ones after, what the page delays until typing stops.
const PAUSES = "40-900";

const SMALL = markdownOf(2 * 1024);
const LARGE = markdownOf(5 * MIB);

type Area = { x: number; y: number; width: number; height: number };

/** Presses `keys` (or `click`) one by one and gives, for each, the milliseconds until `area` of the window changed. */
function keyToScreen(window: RealWindow, area: Area, pauses: string, keys: string[]): Promise<number[]> {
  const args = [window.id, area.x, area.y, area.width, area.height].map((n) => String(Math.round(Number(n))));
  return new Promise((resolve, reject) =>
    execFile(KEY_TO_SCREEN, [...args, pauses, ...keys], { timeout: 30000 + keys.length * 25000 }, (error, stdout, stderr) =>
      error ? reject(new Error(`velmar-key-to-screen: ${stderr.trim() || error.message}`)) : resolve(stdout.trim().split("\n").map(Number)),
    ),
  );
}

/** The window's pixels of the first element matching `selector` (the web view fills the window). */
async function areaOf(session: AppSession, selector: string, below = 0): Promise<Area> {
  const box = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); const k = window.devicePixelRatio;
     const top = Math.max(0, r.top), bottom = Math.min(innerHeight, r.bottom + arguments[1]);
     return { x: r.left * k, y: top * k, width: r.width * k, height: (bottom - top) * k };`,
    selector,
    below,
  );
  return box as Area;
}

const holds = (line: string) =>
  `const el = document.querySelector(".markdown-editor-sheet [contenteditable=true]") ?? document.querySelector(".markdown-editor textarea");
   return !!el && ("value" in el ? el.value : el.textContent).includes(${JSON.stringify(line)});`;

// What the page did with the keys, in its own milliseconds: each key as it
// arrived and each edit it made. A key the screen never showed is then told
// apart from one the page never got: a first key's long work can take the next
// key in before anything is drawn, so the pair cancels out on screen.
const KEY_LOG = `const log = (window.__keyLog = []); const t0 = performance.now();
  addEventListener("keydown", (e) => log.push(e.key + "@" + Math.round(performance.now() - t0)), true);
  document.querySelector(".markdown-visual").editor.on("transaction", ({ transaction }) => transaction.docChanged && log.push("edit@" + Math.round(performance.now() - t0)));`;

/** A library whose Drafts folder lists `files`, with `open` the document shown at start, under a window manager. */
async function start(files: Record<string, string>, open: string) {
  const lib = addDraftsFolder(seedLibrary("velmar-bench-large-"), files);
  const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
  state.data.activeFile = join(lib.drafts, open);
  writeFileSync(appStatePath(lib.home), JSON.stringify(state));
  const session = await AppSession.start(lib.home.env, [], { windowManager: true });
  const window = await RealWindow.of(session);
  await until(() => session.execute(holds(LAST_LINE)).catch(() => false), `${open} shown whole`, 300000, 50);
  return { lib, session, window };
}

const pct = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))]!;
const m = (values: number[]) => pct(values, 0.5);

async function typing(text: string): Promise<number[]> {
  const { session, window } = await start({ "Doc.md": text }, "Doc.md");
  try {
    const first = ".markdown-visual p";
    await window.click(first);
    await window.press("End");
    // A blinking caret would change the screen by itself.
    await session.execute(`const s = document.createElement("style"); s.textContent = "* { caret-color: transparent !important; }"; document.head.append(s);`);
    await session.execute(KEY_LOG);
    const area = await areaOf(session, first, 24);
    return await keyToScreen(window, area, PAUSES, KEYS).catch(async (error) => {
      const seen = await session.execute(`return { focus: document.activeElement?.className ?? null, hasFocus: document.hasFocus(), first: document.querySelector(${JSON.stringify(first)})?.textContent, scroll: document.querySelector(".markdown-editor-scroll")?.scrollTop, keys: window.__keyLog?.join(" ") };`);
      const shot = await session.command("GET", "/screenshot").catch(() => null);
      if (shot) writeFileSync(`/tmp/velmar-bench-typing-${text.length}.png`, Buffer.from(shot, "base64"));
      throw new Error(`${error.message} (typing in ${text.length} characters, area ${JSON.stringify(area)}, page ${JSON.stringify(seen)})`);
    });
  } finally {
    await session.quit();
  }
}

async function opening(text: string): Promise<{ firstChange: number; whole: number }> {
  const { lib, session, window } = await start({ "Start.md": SMALL.replace(LAST_LINE, `${LAST_LINE} Start`), "Doc.md": `${text.replace(LAST_LINE, "")}Opened ${LAST_LINE}` }, "Start.md");
  try {
    await until(() => findNow(session, folderRow(join(lib.drafts, "Doc.md"))), "the row of Doc.md", 30000);
    await window.hover(folderRow(join(lib.drafts, "Doc.md")));
    const area = await areaOf(session, ".editor-document");
    const clicked = performance.now();
    const [firstChange] = await keyToScreen(window, area, "0", ["click"]);
    await until(() => session.execute(holds(`Opened ${LAST_LINE}`)).catch(() => false), "Doc.md shown whole", 300000, 20);
    return { firstChange: firstChange!, whole: performance.now() - clicked };
  } finally {
    await session.quit();
  }
}

async function newFile(text: string): Promise<number> {
  const { session, window } = await start({ "Doc.md": text }, "Doc.md");
  try {
    await window.press("ctrl+n");
    await until(() => findNow(session, "input[aria-label='New file name']"), "the name field", 10000);
    await window.type("Draft");
    const started = performance.now();
    await window.press("Return");
    await until(
      () => session.execute(`const e = document.activeElement?.closest(".ProseMirror"); return !!e && e.textContent === "";`).catch(() => false),
      "the new document's empty editor with the keyboard",
      120000,
      20,
    );
    return performance.now() - started;
  } finally {
    await session.quit();
  }
}

const line = (label: string, ours: number, small: number) => `${label} ${ours.toFixed(0)} ms vs ${small.toFixed(0)} ms (ratio ${(ours / small).toFixed(2)})`;

it("opens, types in and works beside a 5 MiB document, against a small one", async () => {
  const open = { large: [] as { firstChange: number; whole: number }[], small: [] as { firstChange: number; whole: number }[] };
  const keys = { large: [] as number[], small: [] as number[] };
  const created = { large: [] as number[], small: [] as number[] };
  for (let round = 0; round < ROUNDS; round++) {
    if (STEPS.has("open")) {
      open.large.push(await opening(LARGE));
      open.small.push(await opening(SMALL));
    }
    if (STEPS.has("typing")) {
      keys.large.push(...(await typing(LARGE)));
      keys.small.push(...(await typing(SMALL)));
    }
    if (STEPS.has("new")) {
      created.large.push(await newFile(LARGE));
      created.small.push(await newFile(SMALL));
    }
  }
  console.log(
    [
      "5 MiB document against a small one:",
      ...(STEPS.has("open")
        ? [
            line("  opening, first change on screen", m(open.large.map((o) => o.firstChange)), m(open.small.map((o) => o.firstChange))),
            line("  opening, last line in the editor", m(open.large.map((o) => o.whole)), m(open.small.map((o) => o.whole))),
          ]
        : []),
      ...(STEPS.has("typing")
        ? [`${line("  keystroke to screen, median", m(keys.large), m(keys.small))}; 90th percentile ${pct(keys.large, 0.9).toFixed(0)} ms vs ${pct(keys.small, 0.9).toFixed(0)} ms`]
        : []),
      ...(STEPS.has("new") ? [line("  new file made and ready", m(created.large), m(created.small))] : []),
    ].join("\n"),
  );
}, 3_600_000);
