// Where one key press in a 5 MiB document spends its time, read back from the
// page: the editor's transaction and its plugins' state, the view's update of
// its DOM and decorations, the host's handling of the change (Markdown
// written, store and React), other tasks before the frame, and the frame
// itself (style, layout, paint); then tasks of 8 ms or more between keys,
// which a key pressed meanwhile waits behind. A small document is measured
// after it in the same run. Prints medians; asserts nothing.
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, repoRoot, until } from "../e2e/app_session";
import { addDraftsFolder, appStatePath, seedLibrary } from "../e2e/layout_library";
import { RealWindow } from "../e2e/real_input";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";

const KEY_TO_SCREEN = join(repoRoot, "build/test/velmar-key-to-screen");
const KEYS = Array.from({ length: 24 }, (_, i) => (i % 2 === 0 ? "x" : "BackSpace"));

const PROBE = `
  const P = (window.__keyProfile = { keys: [], tasks: [] });
  const now = () => performance.now();
  let cur = null;
  addEventListener("keydown", (e) => { if (e.key === "x" || e.key === "Backspace") { cur = { key: e.key, start: now() }; P.keys.push(cur); } }, true);
  const ended = () => { if (!cur || cur.handled) return; cur.handled = now(); const k = cur;
    requestAnimationFrame(() => { k.frame = now(); setTimeout(() => (k.painted = now()), 0); }); };
  addEventListener("keydown", (e) => e.key === "Backspace" && ended());
  addEventListener("keypress", () => ended());
  const editor = document.querySelector(".markdown-visual").editor;
  editor.on("beforeTransaction", () => cur && !cur.handled && (cur.applied ??= now()));
  editor.on("transaction", () => cur && !cur.handled && (cur.viewed ??= now()));
  // After the editor's own handler: the Markdown written and the host told.
  editor.on("update", () => cur && !cur.handled && (cur.reported ??= now()));
  // Tasks of 8 ms or more, named by their function's first words.
  const wrap = (fn) => typeof fn !== "function" ? fn : function (...a) { const t = now(); try { return fn.apply(this, a); } finally { const d = now() - t; if (d >= 8) P.tasks.push({ at: t, d, what: String(fn).slice(0, 140) }); } };
  const st = window.setTimeout; window.setTimeout = (fn, ms, ...a) => st(wrap(fn), ms, ...a);
  const ric = window.requestIdleCallback; if (ric) window.requestIdleCallback = (fn, o) => ric(wrap(fn), o);
`;

function keyToScreen(window: RealWindow, area: { x: number; y: number; width: number; height: number }, keys: string[]): Promise<number[]> {
  const args = [window.id, area.x, area.y, area.width, area.height].map((n) => String(Math.round(Number(n))));
  return new Promise((resolve, reject) =>
    execFile(KEY_TO_SCREEN, [...args, "40-900", ...keys], { timeout: 30000 + keys.length * 25000 }, (error, stdout, stderr) =>
      error ? reject(new Error(stderr || error.message)) : resolve(stdout.trim().split("\n").map(Number)),
    ),
  );
}

// The first edit after opening is apart: the text's Markdown may not be
// written yet, and keys typed meanwhile wait behind it.
const firstKey = (screen: number | undefined, k: any) =>
  k?.painted === undefined
    ? "first key: not painted"
    : `first key: key to screen ${screen?.toFixed(0)} ms; in page, the host's change handler ${((k.reported ?? k.viewed) - k.viewed).toFixed(1)} ms, key to painted ${(k.painted - k.start).toFixed(1)} ms`;

const med = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)] ?? NaN;

async function profile(text: string) {
  const lib = addDraftsFolder(seedLibrary("velmar-bench-profile-"), { "Doc.md": text });
  const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
  state.data.activeFile = join(lib.drafts, "Doc.md");
  writeFileSync(appStatePath(lib.home), JSON.stringify(state));
  const session = await AppSession.start(lib.home.env, [], { windowManager: true });
  try {
    const window = await RealWindow.of(session);
    await until(() => session.execute(`return !!document.querySelector(".markdown-visual")?.textContent.includes(${JSON.stringify(LAST_LINE)})`).catch(() => false), "shown whole", 300000, 50);
    await window.click(".markdown-visual p");
    await window.press("End");
    await session.execute(`const s = document.createElement("style"); s.textContent = "* { caret-color: transparent !important; }"; document.head.append(s);`);
    // The Markdown written ahead in idle time is done before the first key,
    // unless PROFILE_NO_WAIT asks for the first edit right after opening.
    await new Promise((r) => setTimeout(r, process.env.PROFILE_NO_WAIT ? 0 : 15000));
    await session.execute(PROBE);
    const box = (await session.execute(`const r = document.querySelector(".markdown-visual p").getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height + 24 };`)) as any;
    const screen = await keyToScreen(window, box, KEYS).catch(async (error) => {
      const seen = await session.execute(`const v = document.querySelector(".markdown-visual").editor.view; const s = v.state.selection; return { from: s.from, size: v.state.doc.content.size, blocks: v.state.doc.childCount, parent: s.$from.parent.textContent.slice(-40), index: s.$from.index(0), keys: window.__keyProfile.keys.map((k) => [k.key, Math.round((k.handled ?? -1) - k.start)]), tasks: window.__keyProfile.tasks.map((t) => [Math.round(t.d), t.what.slice(0, 60)]) };`);
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    await new Promise((r) => setTimeout(r, 1500));
    const P = (await session.execute(`return window.__keyProfile`)) as any;
    const keys = P.keys.filter((k: any) => k.painted);
    const split = (f: (k: any) => number) => med(keys.map(f)).toFixed(1);
    return [
      [
        `${text.length} characters: key to screen median ${med(screen).toFixed(0)} ms over ${screen.length} keys`,
        `  transaction + plugin state: ${split((k) => (k.applied ?? k.handled) - k.start)} ms`,
        `  view update (DOM, decorations): ${split((k) => (k.viewed ?? k.handled) - (k.applied ?? k.handled))} ms`,
        `  the host's change handler (Markdown written, store and its listeners): ${split((k) => (k.reported ?? k.viewed) - k.viewed)} ms`,
        `  after the handler (microtasks: React): ${split((k) => k.handled - (k.reported ?? k.handled))} ms`,
        `  handled to frame (other tasks): ${split((k) => k.frame - k.handled)} ms`,
        `  frame (style, layout, paint): ${split((k) => k.painted - k.frame)} ms`,
        `  in page, key to painted: ${split((k) => k.painted - k.start)} ms`,
        firstKey(screen[0], P.keys[0]),
        `tasks >= 8 ms: ${P.tasks.length}`,
        ...P.tasks.slice(0, 12).map((t: any) => `  ${t.d.toFixed(0)} ms: ${t.what.replace(/\s+/g, " ")}`),
      ].join("\n"),
      med(screen),
    ] as const;
  } finally {
    await session.quit();
  }
}

it("profiles key presses in a 5 MiB document, against a small one", async () => {
  const [large, largeMs] = await profile(markdownOf(5 * MIB));
  const [small, smallMs] = await profile(markdownOf(2 * 1024));
  console.log(`${large}\n${small}\nkeystroke to screen, median: ${largeMs.toFixed(0)} ms vs ${smallMs.toFixed(0)} ms (ratio ${(largeMs / smallMs).toFixed(2)})`);
}, 1_200_000);
