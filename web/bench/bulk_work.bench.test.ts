// Bulk work from the window, from the click until the page says it is done,
// beside the plain tool that does the same to the same notes in one run:
// Export Everything against `zip -q -r` of the library. Also prints the CPU
// the app's own process and its web process spent. Asserts nothing.
//   BENCH_NOTES=2000 npm run bench -- bulk_work
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, appProcessIds, clickText, makeAppHome, textOf, until, type AppHome } from "../e2e/app_session";

const NOTES = Number(process.env.BENCH_NOTES ?? 10_000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const DIALOG = '[role="dialog"][aria-label="Settings"]';
const DATA = "#settings-panel-data";
const WAIT = 600_000;

const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");

/** A library of small notes, a hundred to a folder, and its saved state. */
function libraryHome(): { home: AppHome; root: string } {
  const home = makeAppHome();
  const root = join(realpathSync(home.home), "Documents", "Velmar");
  for (let i = 0; i < NOTES; i++) {
    const folder = join(root, `Folder ${Math.floor(i / 100)}`);
    if (i % 100 === 0) mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `Note ${i}.md`), `# Note ${i}\n\nA small note with a line of text, number ${i}.\n`);
  }
  mkdirSync(configDir(home), { recursive: true });
  const layout = { version: 1, migrationStatus: "organized", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };
  writeFileSync(join(configDir(home), "appstate.json"), JSON.stringify({ schemaVersion: 2, data: { homeFolder: root, projectLayout: layout } }));
  return { home, root };
}

/** CPU seconds (user and system) of each process so far, by pid. */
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

/** The app and its web process (the WebKitWebProcess child). */
function appAndWebProcess(home: string): number[] {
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

async function openDataTab(session: AppSession): Promise<void> {
  await until(() => session.find(".user-menu-trigger"), "the app to be ready", WAIT);
  await until(
    async () => {
      if (await session.find(DIALOG)) return true;
      await session.keys("Control+,");
      return session.find(DIALOG);
    },
    "Settings",
    WAIT,
    1000,
  );
  await clickText(session, `${DIALOG} [role="tab"]`, "Data");
}

const ms = (start: bigint) => Number(process.hrtime.bigint() - start) / 1e6;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function exportOnce(home: AppHome, out: string): Promise<{ ms: number; cpu: number[] }> {
  const archive = join(out, `Library ${Date.now()}.velmar`);
  const script = join(out, "picker.json");
  writeFileSync(script, JSON.stringify([archive]));
  const session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script });
  try {
    await openDataTab(session);
    // Startup work of a large library settles before the clock starts.
    await until(async () => session.execute(
      "const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent.trim() === 'Export Everything'); return !!b && !b.disabled;", DATA), "Export Everything", WAIT);
    const pids = appAndWebProcess(home.home);
    const before = cpuSeconds(pids);
    const start = process.hrtime.bigint();
    await clickText(session, `${DATA} button`, "Export Everything");
    let lastLine = "";
    const status = await until(async () => {
      const line = await textOf(session, `${DATA} .transfer-status`);
      if (process.env.BENCH_TRACE && line && line.replace(/\d+ of/, "N of") !== lastLine) { lastLine = line.replace(/\d+ of/, "N of"); console.log(ms(start).toFixed(0), line); }
      return line?.startsWith("Exported") || line?.startsWith("Export failed") ? line : null;
    }, "the export to finish", WAIT, 20);
    const took = ms(start);
    if (!status.startsWith("Exported")) throw new Error(status);
    const after = cpuSeconds(pids);
    return { ms: took, cpu: after.map((value, i) => value - before[i]!) };
  } finally {
    await session.quit();
    rmSync(archive, { force: true });
  }
}

function zipOnce(root: string, out: string): number {
  const archive = join(out, "peer.zip");
  rmSync(archive, { force: true });
  const start = process.hrtime.bigint();
  const result = spawnSync("zip", ["-q", "-r", archive, root]);
  const took = ms(start);
  if (result.status !== 0) throw new Error(`zip failed: ${result.stderr}`);
  return took;
}

it("exports, imports and organizes a library of small notes beside zip, unzip and cp", async () => {
  const { home, root } = libraryHome();
  const out = realpathSync(home.home);
  const ours: number[] = [];
  const peer: number[] = [];
  const cpu: number[][] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const run = await exportOnce(home, out);
    ours.push(run.ms);
    cpu.push(run.cpu);
    peer.push(zipOnce(root, out));
  }
  const [o, p] = [median(ours), median(peer)];
  const [appCpu, webCpu] = [median(cpu.map((c) => c[0] ?? 0)), median(cpu.map((c) => c.slice(1).reduce((a, b) => a + b, 0)))];
  console.log(`Export Everything (${NOTES} notes) from the click ${o.toFixed(0)} ms vs zip -q -r ${p.toFixed(0)} ms (ratio ${(o / p).toFixed(2)}); CPU app ${appCpu.toFixed(1)} s, web ${webCpu.toFixed(1)} s`);
});
