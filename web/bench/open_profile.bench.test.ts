// Where showing a whole 1 MiB document at launch spends the page's time: its
// script samples, read through the engine's inspector, from as soon as the
// inspector reaches the page until the document's last line is in the
// editor. Prints the time and the functions and stacks sampled most;
// asserts nothing.
//   BENCH_OPEN_MIB=1 npm run bench -- open_profile
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { freePort, makeAppHome, until, velmarBinary } from "../e2e/app_session";
import { endProcess } from "../e2e/child_end";
import { LAST_LINE, markdownOf, MIB } from "./benchDocuments";
import { openInspector, type Inspector } from "./inspector";
import { startProfile } from "./scriptProfile";

const BYTES = Number(process.env.BENCH_OPEN_MIB ?? 1) * MIB;
const SHOWN = `(() => { const el = document.querySelector(".markdown-editor-sheet [contenteditable=true]"); return !!el && el.textContent.includes(${JSON.stringify(LAST_LINE)}); })()`;

it("profiles showing a whole document opened at launch", async () => {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  const path = join(library, "Bench.md");
  writeFileSync(path, markdownOf(BYTES));
  const port = await freePort();
  const started = performance.now();
  const app = spawn(velmarBinary, [path], { env: { ...process.env, ...home.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` }, stdio: "ignore" });
  let page: Inspector | undefined;
  try {
    page = await openInspector(port);
    const profile = await startProfile(page);
    const reached = performance.now() - started;
    const ready = page;
    await until(() => ready.evaluate(SHOWN), "the document shown whole", 300_000, 20);
    const whole = performance.now() - started;
    console.log([`inspector at ${reached.toFixed(0)} ms, whole document at ${whole.toFixed(0)} ms after launch`, await profile.stop()].join("\n"));
  } finally {
    page?.close();
    await endProcess(app, 30_000);
  }
}, 900_000);
