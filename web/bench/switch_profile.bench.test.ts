// Where making a new file waits beside a 5 MiB document: the page's script
// samples, read through the engine's inspector, from the Return that names
// the file until the new file's empty editor has the keyboard (with
// BENCH_SWITCH_WHOLE=1, until the document let go is out of the page too),
// and the gaps between frames until the document let go is out of the page.
// Prints the functions that took longest (self and total) and the most
// sampled stacks; asserts nothing.
//   BENCH_SWITCH_MIB=5 BENCH_SWITCH_SETTLE_MS=8000 BENCH_SWITCH_WHOLE=1 npm run bench -- switch_profile
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { freePort, until, velmarBinary } from "../e2e/app_session";
import { endProcess } from "../e2e/child_end";
import { addDraftsFolder, appStatePath, seedLibrary } from "../e2e/layout_library";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";
import { openInspector, type Inspector } from "./inspector";
import { startProfile } from "./scriptProfile";

const BYTES = Number(process.env.BENCH_SWITCH_MIB ?? 5) * MIB;
const SETTLE_MS = Number(process.env.BENCH_SWITCH_SETTLE_MS ?? 0);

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

async function profileNewFile(page: Inspector): Promise<string> {
  await until(() => page.evaluate(NAME).then(() => page.evaluate(`!!document.querySelector("input[aria-label='New file name']")`)), "the name field", 30_000, 500);
  await until(() => page.evaluate(TYPE), "the name typed", 10_000, 50);
  const profile = await startProfile(page);
  const started = performance.now();
  await page.evaluate(RETURN);
  await until(() => page.evaluate(READY), "the new file's editor with the keyboard", 120_000, 20);
  const ms = performance.now() - started;
  await page.evaluate(FRAMES);
  // Until the document let go is out of the page: the gaps between frames meanwhile.
  const whole = process.env.BENCH_SWITCH_WHOLE === "1";
  let summary = "";
  const stop = async () => void (summary = await profile.stop());
  if (!whole) await stop();
  const after = await until(() => page.evaluate(FRAMES_SEEN), "one editor left in the page", 120_000, 200);
  if (whole) await stop();
  return [`new file ready after ${ms.toFixed(0)} ms`, `afterwards: ${JSON.stringify(after)}`, summary].join("\n");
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
    // With BENCH_SWITCH_SETTLE_MS, after the page's idle work on it (its Markdown written ahead, its outline).
    await new Promise((done) => setTimeout(done, SETTLE_MS));
    console.log(await profileNewFile(page));
  } finally {
    page?.close();
    await endProcess(app, 30_000);
  }
}, 900_000);
