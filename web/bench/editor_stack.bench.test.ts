// A Project of 300 files shown as one stack of editors in the real app,
// beside one document of the same text (about 300 KiB) in the plain editor:
// the time from launch until the first file's text is painted, and the
// memory of the app's processes then. Prints the figures; asserts nothing.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, until } from "../e2e/app_session";
import { memoryMiB } from "./processMemory";

const FILES = 300;
const FIRST_LINE = "Opening words of the first file.";

// About 1 KiB of ordinary Markdown per file.
function fileText(i: number): string {
  const lines = [i === 0 ? FIRST_LINE : `# File ${i}`, ""];
  for (let p = 0; p < 9; p++) lines.push(`Paragraph ${p} of file ${i}: plain words that fill a line of prose, with *emphasis*.`, "");
  return lines.join("\n");
}

type Figures = { paintMs: number; memory: number };

async function measure(name: string, prepare: (library: string) => { args: string[]; state?: unknown }): Promise<Figures> {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  const { args, state } = prepare(library);
  if (state) {
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    writeFileSync(join(config, "appstate.json"), JSON.stringify(state));
  }
  const started = performance.now();
  const session = await AppSession.start(home.env, args);
  try {
    const probe = `const sheet = document.querySelector(".markdown-editor-sheet [contenteditable=true]");
       return !!sheet && sheet.textContent.includes(${JSON.stringify(FIRST_LINE)});`;
    await until(() => session.execute(probe), `${name} painted`, 300000, 20);
    const paintMs = performance.now() - started;
    const [app] = appProcessIds(home.home);
    const memory = memoryMiB(app ?? -1);
    console.log(`${name}: first file painted after ${paintMs.toFixed(0)} ms, memory ${memory.toFixed(0)} MiB`);
    return { paintMs, memory };
  } finally {
    await session.quit();
  }
}

it("paints a 300-file stack beside one document of the same text", async () => {
  const texts = Array.from({ length: FILES }, (_, i) => fileText(i));
  const single = await measure("one document in the plain editor", (library) => {
    const path = join(library, "All.md");
    writeFileSync(path, texts.join("\n\n"));
    return { args: [path] };
  });
  const stack = await measure(`a stack of ${FILES} files`, (library) => {
    const folder = join(library, "Bench -- Project");
    mkdirSync(folder);
    writeFileSync(join(folder, ".velmar-project.json"), JSON.stringify({ schemaVersion: 1, kind: "project", id: "bench" }, null, 2) + "\n");
    texts.forEach((text, i) => writeFileSync(join(folder, `f${String(i).padStart(3, "0")}.md`), text));
    const project = { id: "bench", name: "Bench", createdAt: "2026-01-01T00:00:00.000Z", folderPath: folder, links: { groupIds: [], folderPaths: [], filePaths: [] }, groupIds: [], folderPaths: [], filePaths: [] };
    return {
      args: [join(folder, "f000.md")],
      state: {
        schemaVersion: 2,
        data: {
          homeFolder: library,
          editorView: "project",
          projectLayout: { version: 1, migrationStatus: "pending", projects: [project], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
        },
      },
    };
  });
  console.log(
    `stack / single document: first paint ${(stack.paintMs / single.paintMs).toFixed(2)}×, memory ${(stack.memory / single.memory).toFixed(2)}×`,
  );
}, 900000);
