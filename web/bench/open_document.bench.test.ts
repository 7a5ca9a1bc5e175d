// Opening a large Markdown document in the real app: the time from launch
// until the editor holds the document's last line and can be typed in, and
// the memory of the app's processes then, beside the same figures for the
// app started with no document. Prints the figures; asserts nothing.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, until } from "../e2e/app_session";
import { memoryMiB } from "./processMemory";

const MIB = 1024 * 1024;
const LAST_LINE = "The closing paragraph of the benchmark document.";

// Headings, paragraphs, lists and a little inline formatting, to `bytes`.
function markdownOf(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const block =
      i % 10 === 0
        ? `## Section ${i / 10}\n\n`
        : i % 3 === 0
          ? `- item ${i} with **bold** text\n- another item with a [link](https://example.com/${i})\n\n`
          : `Paragraph ${i}: plain words that fill a line of ordinary prose, with *emphasis* and \`code\` spans.\n\n`;
    parts.push(block);
    size += block.length;
  }
  parts.push(`${LAST_LINE}\n`);
  return parts.join("");
}

async function measure(name: string, bytes: number | null): Promise<void> {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  const args: string[] = [];
  if (bytes !== null) {
    const path = join(library, `Bench ${name}.md`);
    writeFileSync(path, markdownOf(bytes));
    args.push(path);
  }
  const started = performance.now();
  const session = await AppSession.start(home.env, args);
  try {
  const probe =
    bytes === null
      ? `return document.querySelector("header.toolbar") !== null;`
      : `const sheet = document.querySelector(".markdown-editor-sheet [contenteditable=true]");
         const raw = document.querySelector(".markdown-editor textarea");
         const text = (sheet && sheet.textContent) || (raw && raw.value) || "";
         return text.includes(${JSON.stringify(LAST_LINE)});`;
    await until(() => session.execute(probe), `${name} to be editable`, 300000, 20);
    const editable = performance.now() - started;
    const [app] = appProcessIds(home.home);
    console.log(`${name}: editable after ${editable.toFixed(0)} ms, memory ${memoryMiB(app ?? -1).toFixed(0)} MiB`);
  } finally {
    await session.quit();
  }
}

it("opens documents of 1 MiB and 10 MiB beside the empty app", async () => {
  await measure("empty app", null);
  await measure("1 MiB", MIB);
  await measure("10 MiB", 10 * MIB);
}, 900000);
