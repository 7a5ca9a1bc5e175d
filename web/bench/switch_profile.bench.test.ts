// Where making a new file waits beside a 5 MiB document: the page's script
// samples, read through the engine's inspector, from the Return that names
// the file until the new file's empty editor has the keyboard (with
// BENCH_SWITCH_WHOLE=1, until the document let go is out of the page too),
// and the gaps between frames until the document let go is out of the page.
// Prints the functions that took longest (self and total) and the most
// sampled stacks; asserts nothing.
//   BENCH_SWITCH_MIB=5 BENCH_SWITCH_WHOLE=1 npm run bench -- switch_profile
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { freePort, until, velmarBinary } from "../e2e/app_session";
import { endProcess } from "../e2e/child_end";
import { addDraftsFolder, appStatePath, seedLibrary } from "../e2e/layout_library";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";
import { openInspector, type Inspector } from "./inspector";

const BYTES = Number(process.env.BENCH_SWITCH_MIB ?? 5) * MIB;

const SHOWN = `(() => { const el = document.querySelector(".markdown-editor-sheet [contenteditable=true]"); return !!el && el.textContent.includes(${JSON.stringify(LAST_LINE)}); })()`;
const READY = `(() => { const e = document.activeElement?.closest(".ProseMirror"); return !!e && e.textContent === ""; })()`;
// The name field through the same events a person's keys give it.
const NAME = `(() => {
  document.activeElement?.blur();
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "n", code: "KeyN", ctrlKey: true, bubbles: true }));
  return true;
})()`;
const TYPE = `(() => {
  const field = document.querySelector("input[aria-label='New file name']");
  if (!field) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "Draft");
  field.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
})()`;
const RETURN = `(() => { window.__returned = performance.now(); document.querySelector("input[aria-label='New file name']").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true })); return true; })()`;

const FRAMES = `(() => { const f = (window.__frames = { gaps: [], from: performance.now() }); let last = performance.now(); const sheets = document.getElementsByClassName("markdown-editor");
  const tick = () => { const now = performance.now(); f.gaps.push(now - last); last = now; if (sheets.length > 1) requestAnimationFrame(tick); else f.done = now; };
  requestAnimationFrame(tick); return true; })()`;
const FRAMES_SEEN = `(() => { const f = window.__frames; if (!f.done) return null; const g = f.gaps.sort((a, b) => b - a);
  return { ms: Math.round(f.done - f.from), frames: g.length, longest: g.slice(0, 8).map(Math.round), over50: g.filter((x) => x > 50).length }; })()`;

interface Frame {
  name: string;
  url: string;
  line: number;
}

function summarise(samples: { stackTraces: { timestamp: number; stackFrames: Frame[] }[] }) {
  const traces = samples.stackTraces;
  const self = new Map<string, number>();
  const total = new Map<string, number>();
  for (let i = 0; i + 1 < traces.length; i++) {
    // The sampler takes one a millisecond.
    const dt = 1;
    const frames = traces[i]!.stackFrames;
    const key = (f: Frame) => `${f.name || "(anonymous)"} ${f.url.split("/").pop()}:${f.line}`;
    if (frames[0]) self.set(key(frames[0]), (self.get(key(frames[0])) ?? 0) + dt);
    for (const k of new Set(frames.map(key))) total.set(k, (total.get(k) ?? 0) + dt);
  }
  const top = (m: Map<string, number>) => [...m].sort((a, b) => b[1] - a[1]).slice(0, 40).map(([k, v]) => `  ${v.toFixed(0).padStart(6)} ms ${k}`);
  const stacks = new Map<string, number>();
  for (const t of traces) {
    const k = t.stackFrames.slice(0, 14).map((f) => `${f.name || "?"}:${f.line}`).join(" < ");
    stacks.set(k, (stacks.get(k) ?? 0) + 1);
  }
  return ["self:", ...top(self), "total:", ...top(total), "stacks:", ...top(stacks).slice(0, 25)].join("\n");
}

async function profileNewFile(page: Inspector): Promise<string> {
  await until(() => page.evaluate(NAME).then(() => page.evaluate(`!!document.querySelector("input[aria-label='New file name']")`)), "the name field", 30_000, 500);
  await until(() => page.evaluate(TYPE), "the name typed", 10_000, 50);
  let samples: any = null;
  page.on("ScriptProfiler.trackingComplete", (params) => (samples = params.samples));
  await page.call("ScriptProfiler.startTracking", { includeSamples: true });
  const started = performance.now();
  await page.evaluate(RETURN);
  await until(() => page.evaluate(READY), "the new file's editor with the keyboard", 120_000, 20);
  const ms = performance.now() - started;
  await page.evaluate(FRAMES);
  // Until the document let go is out of the page: the gaps between frames meanwhile.
  const whole = process.env.BENCH_SWITCH_WHOLE === "1";
  const stop = async () => {
    await page.call("ScriptProfiler.stopTracking");
    await until(() => samples, "the profile", 60_000, 100);
  };
  if (!whole) await stop();
  const after = await until(() => page.evaluate(FRAMES_SEEN), "one editor left in the page", 120_000, 200);
  if (whole) await stop();
  return [`new file ready after ${ms.toFixed(0)} ms`, `afterwards: ${JSON.stringify(after)}`, summarise(samples)].join("\n");
}

it("profiles making a new file beside a large document", async () => {
  const lib = addDraftsFolder(seedLibrary("velmar-bench-switch-"), { "Doc.md": markdownOf(BYTES) });
  const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
  state.data.activeFile = join(lib.drafts, "Doc.md");
  writeFileSync(appStatePath(lib.home), JSON.stringify(state));
  const port = await freePort();
  const app = spawn(velmarBinary, [], { env: { ...process.env, ...lib.home.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` }, stdio: "ignore" });
  let page: Inspector | undefined;
  try {
    page = await openInspector(port);
    const ready = page;
    await until(() => ready.evaluate(SHOWN), "the document shown whole", 300_000, 100);
    // Its Markdown written ahead and its outline, while idle.
    await new Promise((done) => setTimeout(done, 8000));
    console.log(await profileNewFile(page));
  } finally {
    page?.close();
    await endProcess(app, 30_000);
  }
}, 900_000);
