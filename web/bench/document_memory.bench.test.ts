// Memory per visited document, beside a bare window of the same engine on a
// blank page, in one run: the PSS of every process of each program once it
// has settled after start, then for the app after opening one, 20 and 40
// small documents one after another from the file tree. The first document
// loads the editor's code; the last 20 show what each visited and left
// document keeps. Anonymous memory (heaps, compiled code) is given beside
// PSS, which also moves with the library pages other programs share. Both
// programs run twice: as launched, and with compositing off, where the web
// process paints without the GL stack (a software one under Xvfb). The app's
// own views already paint that way, so the second run shows the bare window
// charged alike. Prints the figures and ratios; asserts nothing.
//   BENCH_DOCUMENTS=20 BENCH_SETTLE_MS=15000 BENCH_MODE=composited|uncomposited npm run bench -- document_memory
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, sleep, until } from "../e2e/app_session";
import { closingLine, homeWithNotes } from "./benchDocuments";
import { pssMiB, type PssFigure } from "./processMemory";

const DOCUMENTS = Number(process.env.BENCH_DOCUMENTS ?? 20);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 15_000);
const ALL_MODES: { mode: string; label: string; env: Record<string, string> }[] = [
  { mode: "composited", label: "as launched", env: {} },
  { mode: "uncomposited", label: "with compositing off", env: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } },
];
const MODES = ALL_MODES.filter(({ mode }) => !process.env.BENCH_MODE || process.env.BENCH_MODE === mode);
const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };

const name = (i: number) => `Note ${String(i).padStart(2, "0")}.md`;

// Memory once the page's collector and the allocator have had time to give
// back what they freed: the smallest total of a few readings over the pause.
// Nothing outside the page can make it collect, so garbage it has not reached
// yet still counts, as it does for the user.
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

const show = (figure: PssFigure) =>
  `${figure.total.toFixed(1)} MiB (${Object.entries(figure.byProcess)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([process, mib]) => `${process} ${mib.toFixed(1)}`)
    .join(", ")}; anonymous ${figure.anonymous.toFixed(1)})`;
const grown = (from: PssFigure, to: PssFigure, documents: number) => {
  const [total, anonymous] = [to.total - from.total, to.anonymous - from.anonymous];
  return `${total >= 0 ? "+" : ""}${total.toFixed(1)} MiB (${(total / documents).toFixed(2)} a document; anonymous ${anonymous >= 0 ? "+" : ""}${anonymous.toFixed(1)}, ${(anonymous / documents).toFixed(2)} a document)`;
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

// Scrolls the file tree a step towards the row until it is drawn, then into the middle of the view.
const REVEAL = `const row = document.querySelector(arguments[0]);
  if (row) { row.scrollIntoView({ block: "center" }); return true; }
  const tree = document.querySelector(".sidebar-tree");
  if (tree) tree.scrollTop += tree.clientHeight / 2;
  return false;`;

// The app's memory idle after start, and after each count of documents
// visited one after another: `checkpoints` ascending.
async function app(env: Record<string, string>, checkpoints: number[]): Promise<{ idle: PssFigure; visited: PssFigure[] }> {
  const count = checkpoints.at(-1)!;
  const { home, library } = homeWithNotes(count, name);
  const session = await AppSession.start({ ...home.env, ...env });
  try {
    const row = (i: number) => `.tree-node[data-tree-path="${join(library, name(i))}"]`;
    const shows = `const el = document.querySelector(".markdown-editor .ProseMirror");
      return !!el && el.textContent.includes(arguments[0]);`;
    await until(() => session.find(row(0)), "the library's tree", 60_000);
    const [pid] = appProcessIds(home.home);
    const idle = await settled(pid ?? -1);
    const visited: PssFigure[] = [];
    for (let i = 0; i < count; i++) {
      // The tree draws only the rows near its scroll position: bring the row into view first.
      await until(() => session.execute(REVEAL, row(i)), `${name(i)} in the tree`, 60_000, 20);
      await session.click(row(i));
      await until(() => session.execute(shows, closingLine(i)), `${name(i)} in the editor`, 60_000, 20);
      if (checkpoints.includes(i + 1)) visited.push(await settled(pid ?? -1));
    }
    return { idle, visited };
  } finally {
    await session.quit();
  }
}

it(`measures what ${DOCUMENTS} and ${2 * DOCUMENTS} visited documents keep, beside a bare window on a blank page`, async () => {
  for (const { label, env } of MODES) {
    const peer = await bareWindow(env);
    const { idle, visited } = await app(env, [1, DOCUMENTS, 2 * DOCUMENTS]);
    const [one, first, second] = visited as [PssFigure, PssFigure, PssFigure];
    const ratio = (figure: PssFigure) => `ratio ${(figure.total / peer.total).toFixed(2)}`;
    console.log(
      [
        `${label}:`,
        `  bare window on a blank page: ${show(peer)}`,
        `  app idle after start: ${show(idle)}, ${ratio(idle)}`,
        `  after 1 document: ${show(one)}, ${grown(idle, one, 1)}`,
        `  after ${DOCUMENTS} documents: ${show(first)}, ${grown(idle, first, DOCUMENTS)}, ${ratio(first)}`,
        `  after ${DOCUMENTS} more: ${show(second)}, ${grown(first, second, DOCUMENTS)}`,
      ].join("\n"),
    );
  }
}, 1_800_000);
