// Processor time the app spends while nothing happens: every process started
// with the session's HOME (the app, its web and network processes), summed
// from /proc over a quiet window once the app has settled. Measured twice:
// after start with a document's row in the file tree and nothing focused, and
// with that document open and the caret in the editor, where the engine's
// caret blink repaints a small region a few times a second. Prints the
// figures as a share of one core; asserts nothing.
//   BENCH_IDLE_SETTLE_MS=10000 BENCH_IDLE_WINDOW_MS=10000 npm run bench -- idle_cpu
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, processesWithHome, sleep, until } from "../e2e/app_session";
import { closingLine, homeWithNotes } from "./benchDocuments";

const SETTLE_MS = Number(process.env.BENCH_IDLE_SETTLE_MS ?? 10_000);
const WINDOW_MS = Number(process.env.BENCH_IDLE_WINDOW_MS ?? 10_000);
const TICKS_PER_SECOND = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout.trim() || 100);

const name = (i: number) => `Note ${String(i).padStart(2, "0")}.md`;

// User and system ticks of each process, by its command name.
function ticksByProcess(home: string): Map<number, { program: string; ticks: number }> {
  const ticks = new Map<number, { program: string; ticks: number }>();
  for (const pid of processesWithHome(home)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      // The command name is in parentheses and may hold spaces: count fields after it.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const program = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      ticks.set(pid, { program, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // ended meanwhile
    }
  }
  return ticks;
}

// Percent of one core each program used over the window.
async function quietWindow(home: string): Promise<string> {
  const before = ticksByProcess(home);
  const started = performance.now();
  await sleep(WINDOW_MS);
  const after = ticksByProcess(home);
  const seconds = (performance.now() - started) / 1000;
  const byProgram = new Map<string, number>();
  for (const [pid, { program, ticks }] of after) {
    const used = ticks - (before.get(pid)?.ticks ?? 0);
    byProgram.set(program, (byProgram.get(program) ?? 0) + used);
  }
  const percent = (ticks: number) => ((100 * ticks) / TICKS_PER_SECOND / seconds).toFixed(2);
  const total = [...byProgram.values()].reduce((sum, ticks) => sum + ticks, 0);
  const parts = [...byProgram].sort(([a], [b]) => a.localeCompare(b)).map(([program, ticks]) => `${program} ${percent(ticks)}%`);
  return `${percent(total)}% of a core over ${seconds.toFixed(1)} s (${parts.join(", ")})`;
}

it("measures the processor time of the idle app, after start and with the caret in a document", async () => {
  const { home, library } = homeWithNotes(1, name);
  const session = await AppSession.start(home.env, [], { windowManager: true });
  try {
    const row = `.tree-node[data-tree-path="${join(library, name(0))}"]`;
    await until(() => session.find(row), "the library's tree", 60_000);
    await sleep(SETTLE_MS);
    const afterStart = await quietWindow(home.home);
    await session.click(row);
    const editor = ".markdown-editor .ProseMirror";
    const shows = `const el = document.querySelector(arguments[0]); return !!el && el.textContent.includes(arguments[1]);`;
    await until(() => session.execute(shows, editor, closingLine(0)), "the note in the editor", 60_000, 20);
    await session.click(editor);
    await sleep(SETTLE_MS);
    const withCaret = await quietWindow(home.home);
    console.log([`idle after start: ${afterStart}`, `idle with the caret in a document: ${withCaret}`].join("\n"));
  } finally {
    await session.quit();
  }
}, 300_000);
