// Memory per visited document, beside a bare window of the same engine on a
// blank page, in one run: the PSS of every process of each program once it
// has settled after start, then for the app after opening one, 20 and 40
// small documents one after another from the file tree. The first document
// loads the editor's code; the last 20 show what each visited and left
// document keeps. Anonymous memory (heaps, compiled code) is given beside
// PSS, which also moves with the library pages other programs share: on a
// shared machine by tens of MiB from one reading to the next, as others
// start and end programs of the same engine, so builds compare by their
// anonymous memory, which moves by a MiB or two between like runs. Each
// figure is read twice: as the page left it, garbage it has not collected
// yet included as it is for the user, and after the page was made to collect
// through the engine's inspector, which shows what it keeps. With
// BENCH_BASE_BINARY set to another build's program, that build and this one
// take turns (base, new, new, base, ...) for BENCH_ROUNDS rounds, so both
// meet the same load, and the medians of each and their difference are
// given; BENCH_BASE_ENV gives the base's turns settings of their own (with
// no base program, this build takes both turns). Anonymous memory is also
// given by process: the core's apart from the page's. Both programs run
// twice: as launched, and with compositing off, where the web process paints
// without the GL stack (a software one under Xvfb). The app's own views
// already paint that way, so the second run shows the bare window charged
// alike. Prints the figures; asserts nothing.
//   BENCH_DOCUMENTS=20 BENCH_SETTLE_MS=15000 BENCH_MODE=composited|uncomposited
//   BENCH_BASE_BINARY=/path/to/velmar BENCH_BASE_ENV='{"JSC_useJIT":"false"}' BENCH_ROUNDS=2 npm run bench -- document_memory
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, sleep, until, velmarBinary } from "../e2e/app_session";
import { closingLine, homeWithNotes } from "./benchDocuments";
import { startInspected, visit } from "./inspectedApp";
import { collect } from "./inspector";
import { pssMiB, type PssFigure } from "./processMemory";

const DOCUMENTS = Number(process.env.BENCH_DOCUMENTS ?? 20);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 15_000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);
const BASE = process.env.BENCH_BASE_BINARY;
// The engine's settings for the base's turns only (such as {"JSC_useJIT":"false"}),
// so that one build against itself shows what a part of the engine costs.
const BASE_ENV: Record<string, string> = JSON.parse(process.env.BENCH_BASE_ENV ?? "{}");
const BUILDS =
  BASE || process.env.BENCH_BASE_ENV
    ? [
        { build: "base", binary: BASE ?? velmarBinary, env: BASE_ENV },
        { build: "new", binary: velmarBinary, env: {} },
      ]
    : [{ build: "this build", binary: velmarBinary, env: {} }];
const ALL_MODES: { mode: string; label: string; env: Record<string, string> }[] = [
  { mode: "composited", label: "as launched", env: {} },
  { mode: "uncomposited", label: "with compositing off", env: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } },
];
const MODES = ALL_MODES.filter(({ mode }) => !process.env.BENCH_MODE || process.env.BENCH_MODE === mode);
const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };
const CHECKPOINTS = [1, DOCUMENTS, 2 * DOCUMENTS];

const name = (i: number) => `Note ${String(i).padStart(2, "0")}.md`;

// Memory once the allocator has had time to give back what was freed: the
// smallest total of a few readings over the pause.
async function settled(pid: number): Promise<PssFigure> {
  let best: PssFigure | undefined;
  const end = Date.now() + SETTLE_MS;
  await sleep(SETTLE_MS / 2);
  while (Date.now() < end) {
    const figure = pssMiB(pid);
    if (!best || figure.total < best.total) best = figure;
    await sleep(1000);
  }
  return best ?? pssMiB(pid);
}

/** One reading as the page left it, and one after it collected its garbage. */
interface Reading {
  left: PssFigure;
  collected: PssFigure;
}

const byProcess = (mibs: Record<string, number>) =>
  Object.entries(mibs)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([process, mib]) => `${process} ${mib.toFixed(1)}`)
    .join(", ");
const show = (figure: PssFigure) =>
  `${figure.total.toFixed(1)} MiB (${byProcess(figure.byProcess)}; anonymous ${figure.anonymous.toFixed(1)}: ${byProcess(figure.anonymousByProcess)})`;
const signed = (mib: number) => `${mib >= 0 ? "+" : ""}${mib.toFixed(1)}`;
const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
};

async function bareWindow(env: Record<string, string>): Promise<PssFigure> {
  const home = makeAppHome();
  const session = await AppSession.start({ ...home.env, ...env }, [], { peer: PEER });
  try {
    await session.command("POST", "/url", { url: "about:blank" });
    await until(() => session.execute(`return document.readyState === "complete";`).catch(() => false), "the blank page", 60_000);
    const [pid] = appProcessIds(home.home, PEER.program);
    return await settled(pid ?? -1);
  } finally {
    await session.quit();
  }
}

// The app's memory idle after start and after each checkpoint's count of
// documents visited one after another.
async function app(binary: string, env: Record<string, string>): Promise<{ idle: Reading; visited: Reading[] }> {
  const count = CHECKPOINTS.at(-1)!;
  const { home, library } = homeWithNotes(count, name);
  const started = await startInspected(binary, { ...home.env, ...env });
  const read = async (): Promise<Reading> => {
    const left = await settled(started.pid);
    await collect(started.page);
    return { left, collected: await settled(started.pid) };
  };
  try {
    const idle = await read();
    const visited: Reading[] = [];
    for (let i = 0; i < count; i++) {
      await visit(started.page, join(library, name(i)), closingLine(i));
      if (CHECKPOINTS.includes(i + 1)) visited.push(await read());
    }
    return { idle, visited };
  } finally {
    await started.end();
  }
}

// What each run grew by, per span of documents: PSS and anonymous, as left and collected.
type Span = { label: string; from: (run: Run) => Reading; to: (run: Run) => Reading };
type Run = { build: string; idle: Reading; visited: Reading[] };
const SPANS: Span[] = [
  { label: "idle → 1 document", from: (run) => run.idle, to: (run) => run.visited[0]! },
  { label: `idle → ${DOCUMENTS} documents`, from: (run) => run.idle, to: (run) => run.visited[1]! },
  { label: `${DOCUMENTS} → ${2 * DOCUMENTS} documents`, from: (run) => run.visited[1]!, to: (run) => run.visited[2]! },
];
const KINDS = [
  { label: "PSS as left", of: (reading: Reading) => reading.left.total },
  { label: "PSS collected", of: (reading: Reading) => reading.collected.total },
  { label: "anonymous as left", of: (reading: Reading) => reading.left.anonymous },
  { label: "anonymous collected", of: (reading: Reading) => reading.collected.anonymous },
];

function summary(runs: Run[], peer: PssFigure): string[] {
  const lines: string[] = [];
  const medians = new Map<string, number>();
  for (const { build } of BUILDS) {
    const mine = runs.filter((run) => run.build === build);
    const idle = median(mine.map((run) => run.idle.collected.total));
    const idleAnonymous = median(mine.map((run) => run.idle.collected.anonymous));
    lines.push(
      `  ${build}, median of ${mine.length}: idle ${idle.toFixed(1)} MiB collected, ratio ${(idle / peer.total).toFixed(2)}; anonymous ${idleAnonymous.toFixed(1)}, ratio ${(idleAnonymous / peer.anonymous).toFixed(2)}`,
    );
    for (const span of SPANS) {
      const parts = KINDS.map(({ label, of }) => {
        const grown = median(mine.map((run) => of(span.to(run)) - of(span.from(run))));
        medians.set(`${build}|${span.label}|${label}`, grown);
        return `${label} ${signed(grown)}`;
      });
      lines.push(`    ${span.label}: ${parts.join(", ")} MiB`);
      const processes = [...new Set(mine.flatMap((run) => [span.from(run), span.to(run)].flatMap((reading) => Object.keys(reading.collected.anonymousByProcess))))].sort();
      const grownBy = processes.map((process) => {
        const of = (reading: Reading) => reading.collected.anonymousByProcess[process] ?? 0;
        return `${process} ${signed(median(mine.map((run) => of(span.to(run)) - of(span.from(run)))))}`;
      });
      lines.push(`      anonymous collected by process: ${grownBy.join(", ")} MiB`);
    }
  }
  if (BUILDS.length === 2) {
    lines.push("  new − base:");
    for (const span of SPANS)
      lines.push(`    ${span.label}: ${KINDS.map(({ label }) => `${label} ${signed(medians.get(`new|${span.label}|${label}`)! - medians.get(`base|${span.label}|${label}`)!)}`).join(", ")} MiB`);
  }
  return lines;
}

it(`measures what ${DOCUMENTS} and ${2 * DOCUMENTS} visited documents keep, beside a bare window on a blank page`, async () => {
  for (const { label, env } of MODES) {
    const peer = await bareWindow(env);
    const runs: Run[] = [];
    const lines = [`${label}:`, `  bare window on a blank page: ${show(peer)}`];
    for (let round = 0; round < ROUNDS; round++) {
      // Turns alternate their order so that a drifting load favours neither build.
      const order = round % 2 === 0 ? BUILDS : [...BUILDS].reverse();
      for (const { build, binary, env: own } of order) {
        const run = { build, ...(await app(binary, { ...env, ...own })) };
        runs.push(run);
        lines.push(`  ${build}, round ${round + 1}: idle ${show(run.idle.left)}, collected ${show(run.idle.collected)}`);
        run.visited.forEach((reading, at) => lines.push(`    after ${CHECKPOINTS[at]} documents: ${show(reading.left)}, collected ${show(reading.collected)}`));
      }
    }
    console.log([...lines, ...summary(runs, peer)].join("\n"));
  }
}, 3_600_000);
