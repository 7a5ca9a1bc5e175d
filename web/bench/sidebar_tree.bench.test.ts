// The library tree at start-up: the time from launch until the sidebar's
// tree holds every row of a library of 10,000 and 50,000 documents (all at
// the top level, the most rows a tree can show at once), beside the same
// start with an empty library, and how many rows the page actually drew.
// Prints the figures; asserts nothing.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, makeAppHome, until } from "../e2e/app_session";

const ROW_HEIGHT = 26;

async function measure(count: number): Promise<number> {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  for (let i = 0; i < count; i++) writeFileSync(join(library, `Note ${String(i).padStart(6, "0")}.md`), `# Note ${i}\n`);
  // An empty library still shows its one folder row.
  const rows = Math.max(count, 1);
  const started = performance.now();
  const session = await AppSession.start(home.env);
  try {
    const probe = `const rows = document.querySelector(".sidebar-tree__rows");
      return rows !== null && rows.style.height === "${rows * ROW_HEIGHT}px";`;
    await until(() => session.execute(probe), `${count} rows in the tree`, 300000, 20);
    const elapsed = performance.now() - started;
    const drawn = await session.execute("return document.querySelectorAll('.sidebar-tree .tree-node').length;");
    // Scrolling to the end draws the last rows and nothing else.
    const scrollStart = performance.now();
    await session.execute("const t = document.querySelector('.sidebar-tree'); t.scrollTop = t.scrollHeight;");
    await until(() => session.execute(`return !!document.querySelector('.tree-node[data-tree-path$="Note ${String(rows - 1).padStart(6, "0")}.md"]');`).then((found) => found || count === 0), "the last row", 60000, 10);
    const scrolled = performance.now() - scrollStart;
    console.log(`${count} documents: tree complete after ${elapsed.toFixed(0)} ms, ${drawn} rows drawn, end reached by scrolling in ${scrolled.toFixed(0)} ms`);
    return elapsed;
  } finally {
    await session.quit();
  }
}

it("shows libraries of 10,000 and 50,000 documents beside an empty one", async () => {
  const empty = await measure(0);
  for (const count of [10_000, 50_000]) {
    const elapsed = await measure(count);
    console.log(`${count} documents: ${(elapsed / empty).toFixed(2)}× the empty library's start`);
  }
}, 900000);
