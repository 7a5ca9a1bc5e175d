// Where the page's reload (the one that ends Import and Organize) spends its
// time: a library of small notes, the page reloaded a few times; for each
// reload the time from its navigation until the frame is ready, and for the
// last the script samples, read through the engine's inspector, summed by
// function and stack. BENCH_BASELINE=<another build of the app> reloads that
// build too, the two taking turns, and prints both medians.
// BENCH_RELOAD_DOCUMENT=1 reloads with a note shown. Asserts nothing.
//   BENCH_NOTES=2000 BENCH_ROUNDS=5 npm run bench -- reload_profile
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { makeAppHome, until, velmarBinary } from "../e2e/app_session";
import { startInspected, type InspectedApp } from "./inspectedApp";
import { startProfile } from "./scriptProfile";

const NOTES = Number(process.env.BENCH_NOTES ?? 2_000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const DOCUMENT = process.env.BENCH_RELOAD_DOCUMENT !== undefined;
const BASELINE = process.env.BENCH_BASELINE;
const READY = `(() => document.readyState === "complete" && !!document.querySelector(".app") && !document.querySelector('.app[aria-busy="true"]') && window.__beforeReload === undefined ? performance.now() : null)()`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function started(binary: string): Promise<InspectedApp> {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  for (let i = 0; i < NOTES; i++) {
    const dir = join(library, `Folder ${Math.floor(i / 100)}`);
    if (i % 100 === 0) mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `Note ${i}.md`), `# Note ${i}\n\nA small note with a line of text, number ${i}.\n`);
  }
  const app = await startInspected(binary, home.env);
  if (DOCUMENT) {
    await app.page.evaluate(`document.querySelector('.tree-node[data-tree-path$="/Folder 0"]')?.click()`);
    await until(() => app.page.evaluate(`(() => { document.querySelector('.tree-node[data-tree-path$="/Note 0.md"]')?.click(); return !!document.querySelector(".markdown-editor .ProseMirror"); })()`), "the note shown", 60_000, 100);
  }
  return app;
}

/** Reloads the page; the time from its navigation until the frame is ready. */
async function reload(app: InspectedApp): Promise<number> {
  // Lets the saved state settle, and the views the page fetches in the
  // background once ready arrive, before the page goes.
  await new Promise((done) => setTimeout(done, 3_500));
  await app.page.evaluate(`window.__beforeReload = true; setTimeout(() => location.reload(), 0); true`);
  return Number(await until(() => app.page.evaluate(READY).catch(() => null), "the reloaded page, ready", 60_000, 5));
}

it("profiles the page's reload", async () => {
  const sides = [{ label: "this build", binary: velmarBinary }, ...(BASELINE ? [{ label: "baseline", binary: BASELINE }] : [])].map((side) => ({ ...side, times: [] as number[] }));
  const apps: InspectedApp[] = [];
  try {
    for (const side of sides) apps.push(await started(side.binary));
    let summary = "";
    for (let round = 0; round < ROUNDS; round++) {
      for (const [i, side] of sides.entries()) {
        const profile = round === ROUNDS - 1 && i === 0 ? await startProfile(apps[i]!.page) : null;
        side.times.push(await reload(apps[i]!));
        if (profile) summary = await profile.stop();
      }
    }
    const lines = sides.map((side) => `${side.label}: reload to ready median ${median(side.times).toFixed(0)} ms of ${side.times.map((t) => t.toFixed(0)).join(", ")}`);
    console.log(`${NOTES} notes${DOCUMENT ? ", a note shown" : ""}\n${lines.join("\n")}\n${summary}`);
  } finally {
    for (const app of apps) await app.end();
  }
}, 900_000);
