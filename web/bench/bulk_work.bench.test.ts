// Bulk work from the window, timed from the click until the page says it is
// done, beside the plain tool that does the same to the same notes, the two
// taking turns in one run:
// - Export Everything of a library of small notes against `zip -q -r`;
// - Import Archive of that export into an empty HOME, until the reloaded
//   page is ready, against `unzip -q`;
// - Organize of a library waiting to be organized, until the sidebar shows
//   the Project's folder (in the same page, or in the reloaded one), against
//   `cp -a` of the library.
// - another program's `cp -a` of a folder of notes into the open library, and
//   its `rm -rf`, until the sidebar shows the result, against the bare
//   `cp -a`.
// Export and Organize, which end in the same page, are timed by the page's
// own clock, from its click event to the first frame showing the result (the
// harness's WebDriver click and polling add round trips the tools beside
// never pay); what the harness saw is printed beside.
// Also prints the CPU the app and its web process spent, and the commands
// the page sent from the click on by name: one per batch, never one per
// note. Asserts nothing. BENCH_TRACE=1 also prints, in ms from the click,
// each new status line, each command the page sent (until it reloaded) with
// when it was answered, when the reloaded page was ready (or the organized
// library shown, and whether the page reloaded for it), and when a reloaded
// page's navigation passed each stage. VELMAR_BINARY runs another build.
//   BENCH_NOTES=2000 BENCH_ORGANIZE_NOTES=2000 BENCH_ROUNDS=3 BENCH_ONLY=organize npm run bench -- bulk_work
//   BENCH_OUTSIDE_NOTES=5000 BENCH_ONLY=outside npm run bench -- bulk_work
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { watchCommands } from "../e2e/command_watch";
import { AppSession, appProcessIds, clickText, makeAppHome, openSettingsTab, ORGANIZE_DIALOG, textOf, until, type AppHome } from "../e2e/app_session";

const NOTES = Number(process.env.BENCH_NOTES ?? 10_000);
const ORGANIZE_NOTES = Number(process.env.BENCH_ORGANIZE_NOTES ?? 2_000);
const OUTSIDE_NOTES = Number(process.env.BENCH_OUTSIDE_NOTES ?? 5_000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const TRACE = process.env.BENCH_TRACE !== undefined;
/** One of export, import (which exports once first), organize or outside; all four without it. */
const ONLY = process.env.BENCH_ONLY;
const DATA = "#settings-panel-data";
const WAIT = 600_000;
const POLL = 20;
const LAYOUT = { version: 1, migrationStatus: "organized", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };

const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const ms = (start: bigint) => Number(process.hrtime.bigint() - start) / 1e6;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
// Homes go at the end of the run: a quit app's last helper may still be writing its caches there.
const made: string[] = [];
const remove = (path: string) => made.push(path);

/** `count` small notes, a hundred to a folder named by `folder`. */
function writeNotes(root: string, count: number, folder: (n: number) => string): void {
  for (let i = 0; i < count; i++) {
    const dir = join(root, folder(Math.floor(i / 100)));
    if (i % 100 === 0) mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `Note ${i}.md`), `# Note ${i}\n\nA small note with a line of text, number ${i}.\n`);
  }
}

function saveState(home: AppHome, data: Record<string, unknown>): void {
  mkdirSync(configDir(home), { recursive: true });
  writeFileSync(join(configDir(home), "appstate.json"), JSON.stringify({ schemaVersion: 2, data }));
}

/** CPU seconds (user and system) of each process so far. */
function cpuSeconds(pids: number[]): number[] {
  const tick = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout.trim()) || 100;
  return pids.map((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      return (Number(fields[11]) + Number(fields[12])) / tick;
    } catch {
      return 0;
    }
  });
}

/** The app and its web processes (its WebKitWebProcess children). */
function appAndWebProcesses(home: string): number[] {
  const [app] = appProcessIds(home);
  const web = readdirSync("/proc").filter((entry) => {
    if (!/^\d+$/.test(entry)) return false;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      return stat.includes("(WebKitWebProces") && Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === app;
    } catch {
      return false;
    }
  });
  return [app ?? -1, ...web.map(Number)];
}

interface Run {
  ms: number;
  /** From the page's own click to its first frame showing the result, where the page could tell. */
  page?: number;
  app: number;
  web: number;
  /** How many of each command the page sent from the click on. */
  commands: Record<string, number>;
}

// Kept in the tab's session storage, which outlives the reload after an import or Organize.
const COUNTED = "__benchCommands";
const SENT = "__benchCommandTimes";
const countCommand = `(name, args, succeeded) => {
  const counts = JSON.parse(sessionStorage.getItem("${COUNTED}") ?? "{}");
  counts[name] = (counts[name] ?? 0) + 1;
  sessionStorage.setItem("${COUNTED}", JSON.stringify(counts));
  if (!${TRACE}) return;
  const sent = Date.now();
  succeeded.finally(() => {
    const times = JSON.parse(sessionStorage.getItem("${SENT}") ?? "[]");
    times.push([name, sent, Date.now()]);
    sessionStorage.setItem("${SENT}", JSON.stringify(times));
  });
}`;

/**
 * Everything written so far put on the device, untimed, before either side
 * starts: a side that flushes (the import's one flush of its stage) must not
 * pay for what the other side, or an earlier round, left unwritten.
 */
const settle = () => void spawnSync("sync");

/** Times `work` from its click until it resolves (and, `marked`, by the page's own marks), with the CPU both processes spent and the commands sent meanwhile. */
async function timed(session: AppSession, home: AppHome, work: (start: bigint) => Promise<void>, marked = false): Promise<Run> {
  await session.execute(`sessionStorage.removeItem("${COUNTED}"); sessionStorage.removeItem("${SENT}");`);
  await watchCommands(session, countCommand);
  const pids = appAndWebProcesses(home.home);
  const before = cpuSeconds(pids);
  settle();
  const start = process.hrtime.bigint();
  const clicked = Date.now();
  await work(start);
  const took = ms(start);
  const page = marked ? await pageSpan(session) : undefined;
  if (TRACE) {
    const times = JSON.parse((await session.execute(`return sessionStorage.getItem("${SENT}") ?? "[]";`)) as string) as [string, number, number][];
    for (const [name, sent, answered] of times) console.log(`${sent - clicked}–${answered - clicked} ms: ${name}`);
  }
  const after = cpuSeconds(pids).map((value, i) => value - before[i]!);
  const commands = JSON.parse((await session.execute(`return sessionStorage.getItem("${COUNTED}") ?? "{}";`)) as string) as Record<string, number>;
  return { ms: took, page, app: after[0] ?? 0, web: after.slice(1).reduce((a, b) => a + b, 0), commands };
}

function peer(args: string[]): number {
  settle();
  const start = process.hrtime.bigint();
  const result = spawnSync(args[0]!, args.slice(1));
  const took = ms(start);
  if (result.status !== 0) throw new Error(`${args[0]} failed: ${result.stderr}`);
  return took;
}

function report(label: string, runs: Run[], peerLabel: string, peers: number[]): void {
  const paged = runs.every((r) => r.page !== undefined);
  const [ours, theirs] = [median(runs.map((r) => (paged ? r.page! : r.ms))), median(peers)];
  const counts = Object.entries(runs.at(-1)!.commands).sort(([, a], [, b]) => b - a);
  const sent = counts.reduce((sum, [, n]) => sum + n, 0);
  console.log(
    `${label} from the click ${ours.toFixed(0)} ms vs ${peerLabel} ${theirs.toFixed(0)} ms (ratio ${(ours / theirs).toFixed(2)}` +
      `${paged ? `; by the page's clock, the harness saw ${median(runs.map((r) => r.ms)).toFixed(0)} ms` : ""}); ` +
      `CPU app ${median(runs.map((r) => r.app)).toFixed(1)} s, web ${median(runs.map((r) => r.web)).toFixed(1)} s; ` +
      `${sent} commands (${counts.slice(0, 4).map(([name, n]) => `${name} ${n}`).join(", ")})`,
  );
}

/**
 * Marks, by the page's clock, when the page met the click and the first frame after `shown` (a function's source,
 * given `args`, answering whether the result is on the page) became true: the harness's own click and its polling each add WebDriver round
 * trips the tool beside never pays. Only for work that ends in the same page.
 */
async function markClickAndShown(session: AppSession, shown: string, ...args: unknown[]): Promise<void> {
  await session.execute(
    `const args = arguments[0];
    window.__benchClickAt = null;
    window.__benchShownAt = null;
    addEventListener("click", () => { window.__benchClickAt ??= Date.now(); }, { capture: true, once: true });
    const look = () => {
      if (window.__benchClickAt === null || !window.__benchShown(...args)) return;
      observer.disconnect();
      requestAnimationFrame(() => { window.__benchShownAt = Date.now(); });
    };
    window.__benchShown = (${shown});
    const observer = new MutationObserver(look);
    observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });`,
    args,
  );
}

/** The page's own span from `markClickAndShown`, once its frame came (bounded). */
async function pageSpan(session: AppSession): Promise<number> {
  const [clicked, shown] = (await until(async () => {
    const marks = (await session.execute("return [window.__benchClickAt, window.__benchShownAt];")) as [number | null, number | null];
    return marks[0] !== null && marks[1] !== null ? marks : null;
  }, "the page's marks of the click and the result", WAIT, POLL)) as [number, number];
  return shown - clicked;
}

const openDataTab = (session: AppSession) => openSettingsTab(session, "Data", WAIT);

/** Waits until a button is there and enabled: start-up work of a large library settles before the clock starts. */
const enabled = (session: AppSession, scope: string, label: string) =>
  until(
    () => session.execute("const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent.trim() === arguments[1]); return !!b && !b.disabled;", scope, label),
    label,
    WAIT,
  );

/** Polls the transfer status line until `done` accepts it; each new line is printed with its time when tracing. */
async function statusUntil(session: AppSession, start: bigint, done: (line: string) => boolean, what: string): Promise<string> {
  let last = "";
  return until(async () => {
    const line = await textOf(session, `${DATA} .transfer-status`).catch(() => null);
    const shape = line?.replace(/\d+ of \d+/, "n of m") ?? "";
    if (TRACE && line && shape !== last) console.log(`${ms(start).toFixed(0)} ms: ${line}`);
    last = shape;
    return line && done(line) ? line : null;
  }, what, WAIT, POLL);
}

/** When the reloaded page's navigation passed each of its stages, in ms from the click. */
async function traceNavigation(session: AppSession, start: bigint): Promise<void> {
  const clicked = Date.now() - ms(start);
  const stages = ["navigationStart", "fetchStart", "responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"];
  const times = (await session.execute("return arguments[0].map((stage) => performance.timing[stage]);", stages)) as number[];
  console.log(stages.map((stage, i) => `${stage} ${(times[i]! - clicked).toFixed(0)}`).join(", ") + " ms");
}

/**
 * Until the page marked before the click was replaced by one that has read
 * the saved state; meanwhile each new text of `shown` is printed with its
 * time when tracing.
 */
async function reloaded(session: AppSession, start: bigint, shown: string): Promise<void> {
  const look = `if (window.__beforeReload !== undefined) return document.querySelector(arguments[0])?.textContent ?? '';
    if (document.readyState === 'complete' && document.querySelector('.app') && !document.querySelector('.app[aria-busy="true"]')) return null;
    return 'the reloaded page, loading';`;
  let last = "";
  await until(async () => {
    const text = await session.execute(look, shown).catch(() => "");
    if (text === null) {
      if (TRACE) {
        console.log(`${ms(start).toFixed(0)} ms: the reloaded page, ready`);
        await traceNavigation(session, start);
      }
      return true;
    }
    if (TRACE && text !== last && text !== "") console.log(`${ms(start).toFixed(0)} ms: ${text.slice(-100)}`);
    last = text;
    return false;
  }, "the reloaded page", WAIT, POLL);
}

async function exportOnce(home: AppHome, archive: string): Promise<Run> {
  const script = join(home.home, "picker.json");
  writeFileSync(script, JSON.stringify([archive]));
  const session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script });
  try {
    await openDataTab(session);
    await enabled(session, DATA, "Export Everything");
    await markClickAndShown(session, `(line) => document.querySelector(line)?.textContent.startsWith("Exported") === true`, `${DATA} .transfer-status`);
    return await timed(session, home, async (start) => {
      await clickText(session, `${DATA} button`, "Export Everything");
      const status = await statusUntil(session, start, (line) => line.startsWith("Exported") || line.startsWith("Export failed"), "the export to finish");
      if (!status.startsWith("Exported")) throw new Error(status);
    }, true);
  } finally {
    await session.quit();
  }
}

async function importOnce(archive: string): Promise<Run> {
  const home = makeAppHome();
  const parent = join(realpathSync(home.home), "Imported");
  mkdirSync(parent);
  const script = join(home.home, "picker.json");
  writeFileSync(script, JSON.stringify([archive]));
  const session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script });
  try {
    await openDataTab(session);
    await enabled(session, DATA, "Import Archive");
    await session.execute("window.__beforeReload = true;");
    return await timed(session, home, async (start) => {
      await clickText(session, `${DATA} button`, "Import Archive");
      await until(() => textOf(session, ".confirm-dialog .dialog-title").catch(() => null), "the import question", WAIT, POLL);
      if (TRACE) console.log(`${ms(start).toFixed(0)} ms: the import question`);
      writeFileSync(script, JSON.stringify([parent]));
      await clickText(session, ".confirm-dialog button", "Import");
      await reloaded(session, start, `${DATA} .transfer-status`);
    });
  } finally {
    await session.quit();
    remove(home.home);
  }
}

/** A library waiting to be organized: one Project whose Folders, each of a hundred notes, still lie at the library root. */
function pendingLibrary(): { home: AppHome; dir: string } {
  const home = makeAppHome();
  const dir = join(realpathSync(home.home), "Documents", "Velmar");
  writeNotes(dir, ORGANIZE_NOTES, (n) => `Folder ${n} -- Folder`);
  const folders = Array.from({ length: Math.ceil(ORGANIZE_NOTES / 100) }, (_, n) => ({
    id: `group-${n}`, name: `Folder ${n}`, createdAt: "2026-01-01T00:00:00.000Z", folderPath: join(dir, `Folder ${n} -- Folder`), projectId: null, filePaths: [],
  }));
  const ids = folders.map((f) => f.id);
  const work = { id: "project-work", name: "Work", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", groupIds: ids, folderPaths: [], filePaths: [], links: { groupIds: ids, folderPaths: [], filePaths: [] } };
  saveState(home, { homeFolder: dir, projectLayout: { ...LAYOUT, migrationStatus: "pending", projects: [work], fileGroups: folders } });
  return { home, dir };
}

/**
 * Until the organized library is shown: the dialog gone and the Project's folder in the sidebar's tree, in the page
 * marked before the click (organized in place) or in the one that replaced it (organized with a reload); each new status
 * line is printed with its time when tracing, and how it ended.
 */
async function organizedShown(session: AppSession, start: bigint, project: string): Promise<void> {
  const look = `if (document.readyState !== 'complete' || !document.querySelector('.app') || document.querySelector('.app[aria-busy="true"]')) return 'the page, loading';
    const dialog = document.querySelector(arguments[0]);
    if (dialog) return dialog.querySelector('[role="status"]')?.textContent ?? 'the dialog';
    return document.querySelector(arguments[1]) ? null : 'the tree without the Project folder';`;
  let last = "";
  await until(async () => {
    const text = await session.execute(look, ORGANIZE_DIALOG, treeRow(project)).catch(() => "");
    if (text === null) return true;
    if (TRACE && text !== last && text !== "") console.log(`${ms(start).toFixed(0)} ms: ${String(text).slice(-100)}`);
    last = String(text);
    return false;
  }, "the organized library shown", WAIT, POLL);
  if (!TRACE) return;
  const inPlace = await session.execute("return window.__beforeReload === true;");
  console.log(`${ms(start).toFixed(0)} ms: the organized library shown, ${inPlace ? "in the same page" : "after a reload"}`);
  if (!inPlace) await traceNavigation(session, start);
}

async function organizeOnce(): Promise<Run> {
  const { home, dir } = pendingLibrary();
  const session = await AppSession.start(home.env);
  try {
    await enabled(session, ORGANIZE_DIALOG, "Organize");
    await session.execute("window.__beforeReload = true;");
    await markClickAndShown(
      session,
      `(dialog, row) => !document.querySelector('.app[aria-busy="true"]') && !document.querySelector(dialog) && document.querySelector(row) !== null`,
      ORGANIZE_DIALOG,
      treeRow(join(dir, "Work — Project")),
    );
    return await timed(session, home, async (start) => {
      await clickText(session, `${ORGANIZE_DIALOG} button`, "Organize");
      await organizedShown(session, start, join(dir, "Work — Project"));
    }, true);
  } finally {
    await session.quit();
    remove(home.home);
  }
}

const treeRow = (path: string) => `.sidebar-tree .tree-node[data-tree-path="${path}"]`;
const rowShown = (session: AppSession, path: string) => session.execute("return document.querySelector(arguments[0]) !== null;", treeRow(path)).catch(() => null);

/** The open library meets another program's copy of a folder of notes into it, then its deletion; each until the sidebar shows it. */
async function outsideRounds(home: AppHome, root: string, out: string): Promise<{ copies: Run[]; removals: Run[]; peers: number[] }> {
  const source = join(out, "Outside");
  writeNotes(source, OUTSIDE_NOTES, (n) => `Shelf ${n}`);
  const session = await AppSession.start(home.env);
  const result = { copies: [] as Run[], removals: [] as Run[], peers: [] as number[] };
  try {
    const canary = join(root, "Canary.md");
    await until(() => rowShown(session, join(root, "Folder 0")), "the library in the sidebar", WAIT, POLL);
    writeFileSync(canary, "# Canary\n");
    await until(() => rowShown(session, canary), "the watch to be live", WAIT, POLL);
    const copied = join(root, "Copied");
    for (let round = 0; round < ROUNDS; round++) {
      result.copies.push(await timed(session, home, async () => {
        spawnSync("cp", ["-a", source, copied]);
        await until(() => rowShown(session, copied), "the copied folder in the sidebar", WAIT, POLL);
      }));
      result.removals.push(await timed(session, home, async () => {
        spawnSync("rm", ["-rf", copied]);
        await until(async () => (await rowShown(session, copied)) === false, "the deleted folder gone from the sidebar", WAIT, POLL);
      }));
      result.peers.push(peer(["cp", "-a", source, join(out, "peer copy")]));
      rmSync(join(out, "peer copy"), { recursive: true, force: true });
    }
  } finally {
    await session.quit();
  }
  return result;
}

it("exports, imports and organizes libraries of small notes beside zip, unzip and cp -a", async () => {
  const home = makeAppHome();
  const root = join(realpathSync(home.home), "Documents", "Velmar");
  writeNotes(root, NOTES, (n) => `Folder ${n}`);
  saveState(home, { homeFolder: root, projectLayout: LAYOUT });
  const out = mkdtempSync(join(tmpdir(), "velmar-bulk-bench-"));
  const archive = (round: number) => join(out, `Library ${round}.velmar`);

  const exports: Run[] = [];
  const zips: number[] = [];
  const exportRounds = ONLY === undefined || ONLY === "export" ? ROUNDS : ONLY === "import" ? 1 : 0;
  for (let round = 0; round < exportRounds; round++) {
    exports.push(await exportOnce(home, archive(round)));
    rmSync(join(out, "peer.zip"), { force: true });
    zips.push(peer(["zip", "-q", "-r", join(out, "peer.zip"), root]));
  }
  if (exportRounds > 0) report(`Export Everything (${NOTES} notes)`, exports, "zip -q -r", zips);

  const imports: Run[] = [];
  const unzips: number[] = [];
  for (let round = 0; round < (ONLY === undefined || ONLY === "import" ? ROUNDS : 0); round++) {
    imports.push(await importOnce(archive(0)));
    const target = join(out, `unzipped ${round}`);
    unzips.push(peer(["unzip", "-q", archive(0), "-d", target]));
  }
  if (imports.length > 0) report(`Import Archive (${NOTES} notes)`, imports, "unzip -q", unzips);

  const organizes: Run[] = [];
  const copies: number[] = [];
  for (let round = 0; round < (ONLY === undefined || ONLY === "organize" ? ROUNDS : 0); round++) {
    organizes.push(await organizeOnce());
    const { home: copyHome, dir } = pendingLibrary();
    copies.push(peer(["cp", "-a", dir, `${dir} copy`]));
    remove(copyHome.home);
  }
  if (organizes.length > 0) report(`Organize (${ORGANIZE_NOTES} notes)`, organizes, "cp -a", copies);

  if (ONLY === undefined || ONLY === "outside") {
    const outside = await outsideRounds(home, root, out);
    report(`Outside cp -a (${OUTSIDE_NOTES} notes) until the sidebar shows it`, outside.copies, "cp -a", outside.peers);
    report(`Outside rm -rf (${OUTSIDE_NOTES} notes) until the sidebar shows it`, outside.removals, "cp -a", outside.peers);
  }
  remove(out);
  remove(home.home);
  for (const path of made) rmSync(path, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});
