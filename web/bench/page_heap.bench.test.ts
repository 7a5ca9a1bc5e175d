// What the page itself keeps of the documents it showed: its heap after a
// collection, idle after start and after opening 1, 20 and 200 small
// documents one after another from the file tree, with the DOM elements still
// alive and the editors still in the page. The process's memory (the
// document_memory bench) also holds the renderer's and the allocator's; this
// one is the page's own, beside its idle figure as the ratio. Drives the test
// build, whose views allow the engine's inspector, through that inspector,
// since WebDriver cannot drive the app meanwhile.
// Prints the figures; asserts nothing.
//   BENCH_DOCUMENTS=20 BENCH_MANY_DOCUMENTS=200 npm run bench -- page_heap
import { spawn } from "node:child_process";
import { join } from "node:path";
import { it } from "vitest";
import { freePort, until, velmarBinary } from "../e2e/app_session";
import { endProcess } from "../e2e/child_end";
import { closingLine, homeWithNotes } from "./benchDocuments";
import { collectedHeap, openInspector, type HeapFigure, type Inspector } from "./inspector";

const DOCUMENTS = Number(process.env.BENCH_DOCUMENTS ?? 20);
const MANY = Number(process.env.BENCH_MANY_DOCUMENTS ?? 200);

const name = (i: number) => `Note ${String(i).padStart(3, "0")}.md`;

// Clicks the document's row (the tree draws only the rows near its scroll
// position) and waits until the editor shows the document.
const VISIT = `async function (path, line) {
  const selector = '.tree-node[data-tree-path="' + CSS.escape(path) + '"]';
  const tree = document.querySelector(".sidebar-tree");
  for (let at = 0; !document.querySelector(selector) && at < tree.scrollHeight; at += tree.clientHeight) {
    tree.scrollTop = at;
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  }
  const row = document.querySelector(selector);
  if (!row) throw new Error("no row for " + path);
  row.click();
  for (const end = Date.now() + 60000; Date.now() < end; await new Promise((done) => setTimeout(done, 20))) {
    const editor = document.querySelector(".markdown-editor .ProseMirror");
    if (editor && editor.textContent.includes(line)) return true;
  }
  throw new Error(path + " did not show");
}`;

/** The heap with what the page still holds: elements by their kind and the editors in the document. */
async function measure(page: Inspector): Promise<HeapFigure & { editors: unknown }> {
  const heap = await collectedHeap(page);
  return { ...heap, editors: await page.evaluate(`document.querySelectorAll(".ProseMirror").length`) };
}

const elements = (figure: HeapFigure) => Object.entries(figure.counts).reduce((sum, [kind, count]) => (/^(HTML|SVG)\w*Element$|^Text$/.test(kind) ? sum + count : sum), 0);
const show = (figure: HeapFigure & { editors: unknown }) =>
  `heap ${figure.mib.toFixed(2)} MiB, ${elements(figure)} elements and text nodes, ${String(figure.editors)} editor(s) in the page`;

it(`measures the page's heap after ${DOCUMENTS} and ${MANY} visited documents`, async () => {
  const { home, library } = homeWithNotes(MANY, name);
  const port = await freePort();
  const app = spawn(velmarBinary, [], { env: { ...process.env, ...home.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` }, stdio: "ignore" });
  let page: Inspector | undefined;
  try {
    page = await openInspector(port);
    const ready = page;
    await until(() => ready.evaluate(`!!document.querySelector(".sidebar-tree .tree-node")`), "the library's tree", 60_000, 100);
    const idle = await measure(page);
    const lines = [`idle after start: ${show(idle)}`];
    let previous = { figure: idle, documents: 0 };
    for (let i = 0; i < MANY; i++) {
      await page.apply(VISIT, join(library, name(i)), closingLine(i));
      if (![1, DOCUMENTS, MANY].includes(i + 1)) continue;
      const figure = await measure(page);
      const grown = figure.mib - previous.figure.mib;
      const each = ((grown * 1024) / (i + 1 - previous.documents)).toFixed(1);
      lines.push(`after ${i + 1} documents: ${show(figure)}; ${grown >= 0 ? "+" : ""}${grown.toFixed(2)} MiB since the last (${each} KiB a document), ratio to idle ${(figure.mib / idle.mib).toFixed(2)}`);
      previous = { figure, documents: i + 1 };
    }
    console.log(lines.join("\n"));
  } finally {
    page?.close();
    await endProcess(app, 30_000);
  }
}, 1_800_000);
