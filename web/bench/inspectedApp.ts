// A build of the app started with its inspector served, and the one way the
// memory benches visit documents through it: the same page function every
// time, so the visits themselves leave no new program in the page.
import { spawn, type ChildProcess } from "node:child_process";
import { freePort, until } from "../e2e/app_session";
import { endProcess } from "../e2e/child_end";
import { openInspector, type Inspector } from "./inspector";

export interface InspectedApp {
  page: Inspector;
  pid: number;
  end(): Promise<void>;
}

/** Starts `binary` in `env` and waits until its file tree lists the library. */
export async function startInspected(binary: string, env: Record<string, string>): Promise<InspectedApp> {
  const port = await freePort();
  const app: ChildProcess = spawn(binary, [], { env: { ...process.env, ...env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` }, stdio: "ignore" });
  let page: Inspector | undefined;
  const end = async () => {
    page?.close();
    await endProcess(app, 30_000);
  };
  try {
    page = await openInspector(port);
    const ready = page;
    await until(() => ready.evaluate(`!!document.querySelector(".sidebar-tree .tree-node")`), "the library's tree", 60_000, 100);
    return { page, pid: app.pid ?? -1, end };
  } catch (error) {
    await end();
    throw error;
  }
}

// Clicks the document's row (the tree draws only the rows near its scroll
// position) and waits until the editor shows the document's closing line.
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

/** Opens the document at `path` from the file tree; done once the editor shows `line`. */
export async function visit(page: Inspector, path: string, line: string): Promise<void> {
  await page.apply(VISIT, path, line);
}
