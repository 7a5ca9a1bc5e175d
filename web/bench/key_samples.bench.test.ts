// What the page's code does per key press in a 5 MiB document, by the
// engine's sampling profiler read through its inspector: keys are pressed in
// the page (a key press and its input, the way the engine hands them to the
// editor), a pause between keys as in typing, and the samples are summed by
// function, by the time each was on the stack (total) and at its top (self).
// Prints the functions that took the most; asserts nothing. BENCH_SAMPLES_OUT
// names a file for the samples themselves, to read the stacks further.
//   BENCH_KEYS=24 BENCH_MIB=5 BENCH_PAUSE_MS=400 BENCH_SAMPLES_OUT=/tmp/samples.json npm run bench -- key_samples
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { until, velmarBinary } from "../e2e/app_session";
import { addDraftsFolder, appStatePath, seedLibrary } from "../e2e/layout_library";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";
import { startInspected } from "./inspectedApp";

const KEYS = Number(process.env.BENCH_KEYS ?? 24);
const SIZE = Number(process.env.BENCH_MIB ?? 5) * MIB;
const PAUSE_MS = Number(process.env.BENCH_PAUSE_MS ?? 400);

// Types `count` keys into the first paragraph, alternately a letter and
// Backspace, as events the editor takes for the keyboard's.
const PLACE = `function () {
  const view = document.querySelector(".markdown-visual").editor.view;
  view.dispatch(view.state.tr.setSelection(view.state.selection.constructor.near(view.state.doc.resolve(view.state.doc.resolve(1).end()))));
  view.focus();
}`;
const TYPE = `async function (count, pause) {
  const view = document.querySelector(".markdown-visual").editor.view;
  for (let i = 0; i < count; i++) {
    const letter = i % 2 === 0;
    const init = { bubbles: true, cancelable: true, key: letter ? "x" : "Backspace", keyCode: letter ? 88 : 8 };
    const down = new KeyboardEvent("keydown", init);
    view.dom.dispatchEvent(down);
    if (letter && !down.defaultPrevented) {
      const press = new KeyboardEvent("keypress", init);
      Object.defineProperty(press, "charCode", { value: 120 });
      view.dom.dispatchEvent(press);
    }
    await new Promise((done) => setTimeout(done, pause));
  }
  return view.state.doc.firstChild.textContent.slice(-20);
}`;

interface Frame {
  name: string;
  url: string;
  line: number;
}

function summarise(traces: { timestamp: number; stackFrames: Frame[] }[], interval: number) {
  const total = new Map<string, number>();
  const self = new Map<string, number>();
  const label = (f: Frame) => `${f.name || "(anonymous)"} ${f.url.split("/").pop()}:${f.line}`;
  for (const { stackFrames } of traces) {
    if (stackFrames.length === 0) continue;
    const top = label(stackFrames[0]!);
    self.set(top, (self.get(top) ?? 0) + interval);
    for (const name of new Set(stackFrames.map(label))) total.set(name, (total.get(name) ?? 0) + interval);
  }
  const rows = (m: Map<string, number>) =>
    [...m.entries()].sort((a, b) => b[1] - a[1]).slice(0, 40).map(([name, ms]) => `  ${(ms / KEYS).toFixed(2).padStart(7)} ms/key  ${name}`);
  return [`total (on the stack), per key:`, ...rows(total), `self (at the top), per key:`, ...rows(self)].join("\n");
}

it("samples the page's code while keys are pressed in a long document", async () => {
  const lib = addDraftsFolder(seedLibrary("velmar-bench-samples-"), { "Doc.md": markdownOf(SIZE) });
  const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
  state.data.activeFile = join(lib.drafts, "Doc.md");
  writeFileSync(appStatePath(lib.home), JSON.stringify(state));
  const app = await startInspected(velmarBinary, lib.home.env);
  try {
    const { page } = app;
    await until(() => page.evaluate(`!!document.querySelector(".markdown-visual")?.textContent.includes(${JSON.stringify(LAST_LINE)})`), "shown whole", 300_000, 100);
    // The Markdown written ahead in idle time is done before the first key.
    await new Promise((r) => setTimeout(r, 15_000));
    await page.apply(PLACE);
    await new Promise((r) => setTimeout(r, 2000));
    const traces: { timestamp: number; stackFrames: Frame[] }[] = [];
    page.on("ScriptProfiler.trackingComplete", ({ samples }) => traces.push(...(samples?.stackTraces ?? [])));
    await page.call("ScriptProfiler.startTracking", { includeSamples: true });
    const typed = await page.apply(TYPE, KEYS, PAUSE_MS);
    await page.call("ScriptProfiler.stopTracking");
    await until(() => traces.length > 0 || undefined, "the profiler's samples", 60_000, 100);
    if (process.env.BENCH_SAMPLES_OUT) writeFileSync(process.env.BENCH_SAMPLES_OUT, JSON.stringify(traces));
    const stamps = traces.map((t) => t.timestamp).sort((a, b) => a - b);
    // Samples come about a millisecond apart; the gaps show the interval.
    const gaps = stamps.slice(1).map((t, i) => t - stamps[i]!).filter((g) => g > 0).sort((a, b) => a - b);
    const interval = (gaps[Math.floor(gaps.length / 4)] ?? 0.001) * 1000;
    console.log(`${SIZE} characters, ${KEYS} keys (first paragraph ends "${typed}"), ${traces.length} samples about ${interval.toFixed(2)} ms apart\n${summarise(traces, interval)}`);
  } finally {
    await app.end();
  }
}, 900_000);
