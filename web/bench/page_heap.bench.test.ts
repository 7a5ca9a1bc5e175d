// What the page itself keeps of the documents it showed: its heap after a
// collection, idle after start and after opening 1, 20 and 200 small
// documents one after another from the file tree, with the DOM elements still
// alive and the editors still in the page. The process's memory (the
// document_memory bench) also holds the renderer's and the allocator's; this
// one is the page's own, beside its idle figure as the ratio. Around the
// collection, after a pause each, the web process's anonymous memory (the
// smallest reading of the pause) and the engine's own count of it by kind
// (the page's heap, everything else): what the page would give back once
// collected shows apart from what it keeps. The core's is left out: it
// relays each heap snapshot (megabytes of text) from the inspector, and its
// allocator keeps some of what that took. The kinds of objects that grew
// most since the last figure say what it keeps. Drives the test
// build, whose views allow the engine's inspector, through that inspector,
// since WebDriver cannot drive the app meanwhile.
// Prints the figures; asserts nothing.
//   BENCH_DOCUMENTS=20 BENCH_MANY_DOCUMENTS=200 BENCH_SETTLE_MS=6000 npm run bench -- page_heap
import { join } from "node:path";
import { it } from "vitest";
import { sleep, velmarBinary } from "../e2e/app_session";
import { closingLine, homeWithNotes } from "./benchDocuments";
import { startInspected, visit, type InspectedApp } from "./inspectedApp";
import { collect, collectedHeap, trackMemory, type HeapFigure, type Inspector } from "./inspector";
import { pssMiB } from "./processMemory";

const DOCUMENTS = Number(process.env.BENCH_DOCUMENTS ?? 20);
const MANY = Number(process.env.BENCH_MANY_DOCUMENTS ?? 200);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 6000);

const name = (i: number) => `Note ${String(i).padStart(3, "0")}.md`;
// The web process's name as the system gives it (cut to 15 characters).
const WEB_PROCESS = "WebKitWebProces";

/** The web process's anonymous memory after a pause, and the engine's count of it by kind at its end. */
interface ProcessFigure {
  anonymous: number;
  kinds: Record<string, number>;
}
type Figure = HeapFigure & { editors: unknown; before: ProcessFigure; after: ProcessFigure };

async function settled(pid: number, kinds: () => Record<string, number>): Promise<ProcessFigure> {
  let anonymous = Infinity;
  await sleep(SETTLE_MS / 2);
  for (const end = Date.now() + SETTLE_MS / 2; Date.now() < end; await sleep(500)) anonymous = Math.min(anonymous, pssMiB(pid).anonymousByProcess[WEB_PROCESS] ?? 0);
  return { anonymous, kinds: kinds() };
}

/** The web process around a collection, then the heap with what the page still holds (elements by their kind, the editors in the document). */
async function measure(page: Inspector, pid: number, kinds: () => Record<string, number>): Promise<Figure> {
  const before = await settled(pid, kinds);
  await collect(page);
  const after = await settled(pid, kinds);
  const heap = await collectedHeap(page);
  return { ...heap, editors: await page.evaluate(`document.querySelectorAll(".ProseMirror").length`), before, after };
}

// The kinds of objects whose count grew most from one figure to the next.
const grownKinds = (from: HeapFigure, to: HeapFigure) =>
  Object.entries(to.counts)
    .map(([kind, count]) => [kind, count - (from.counts[kind] ?? 0)] as const)
    .filter(([, more]) => more > 0)
    .sort(([, a], [, b]) => b - a)
    .slice(0, 12)
    .map(([kind, more]) => `${kind} +${more}`)
    .join(", ");

const elements = (figure: HeapFigure) => Object.entries(figure.counts).reduce((sum, [kind, count]) => (/^(HTML|SVG)\w*Element$|^Text$/.test(kind) ? sum + count : sum), 0);
const processText = ({ anonymous, kinds }: ProcessFigure) =>
  `anonymous ${anonymous.toFixed(1)} MiB (${Object.entries(kinds)
    .map(([kind, mib]) => `${kind} ${mib.toFixed(1)}`)
    .join(", ")})`;
const show = (figure: Figure) =>
  `heap ${figure.mib.toFixed(2)} MiB, ${elements(figure)} elements and text nodes, ${String(figure.editors)} editor(s) in the page; before the collection ${processText(figure.before)}, after ${processText(figure.after)}`;

it(`measures the page's heap after ${DOCUMENTS} and ${MANY} visited documents`, async () => {
  const { home, library } = homeWithNotes(MANY, name);
  let app: InspectedApp | undefined;
  try {
    app = await startInspected(velmarBinary, home.env);
    const { page, pid } = app;
    const kinds = await trackMemory(page);
    const idle = await measure(page, pid, kinds);
    const lines = [`idle after start: ${show(idle)}`];
    let previous = { figure: idle, documents: 0 };
    for (let i = 0; i < MANY; i++) {
      await visit(page, join(library, name(i)), closingLine(i));
      if (![1, DOCUMENTS, MANY].includes(i + 1)) continue;
      const figure = await measure(page, pid, kinds);
      const grown = figure.mib - previous.figure.mib;
      const each = ((grown * 1024) / (i + 1 - previous.documents)).toFixed(1);
      lines.push(`after ${i + 1} documents: ${show(figure)}; ${grown >= 0 ? "+" : ""}${grown.toFixed(2)} MiB since the last (${each} KiB a document), ratio to idle ${(figure.mib / idle.mib).toFixed(2)}`);
      lines.push(`  grew most: ${grownKinds(previous.figure, figure)}`);
      previous = { figure, documents: i + 1 };
    }
    console.log(lines.join("\n"));
  } finally {
    await app?.end();
  }
}, 1_800_000);
