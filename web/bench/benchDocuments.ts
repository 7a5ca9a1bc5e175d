// The documents the benches open: large generated Markdown, and a fresh home
// whose library holds many small notes.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeAppHome, type AppHome } from "../e2e/app_session";

export const MIB = 1024 * 1024;
export const LAST_LINE = "The closing paragraph of the benchmark document.";

// Headings, paragraphs, lists and a little inline formatting, to `bytes`.
export function markdownOf(bytes: number): string {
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

/** The last line of note `i`: once the editor shows it, the note is open. */
export const closingLine = (i: number) => `The closing words of note ${i}.`;

// About 1 KiB of ordinary Markdown the visual editor shows: headings, a list and inline marks.
function noteText(i: number): string {
  const lines = [`# Note ${i}`, ""];
  for (let p = 0; p < 5; p++) lines.push(`Paragraph ${p} of note ${i}: plain words with *emphasis*, **bold** and \`code\`.`, "");
  lines.push("## A list", "", "- one item", "- another item", "- a [link](https://example.com)", "", closingLine(i), "");
  return lines.join("\n");
}

const LAYOUT = { version: 1, migrationStatus: "organized", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };

/**
 * A fresh home whose library (its app state's home folder, already organized)
 * holds `count` notes, each named by `name`, which pads the number so that the
 * tree lists them in order.
 */
export function homeWithNotes(count: number, name: (i: number) => string): { home: AppHome; library: string } {
  const home = makeAppHome();
  const library = join(home.home, "Documents/Velmar");
  mkdirSync(library, { recursive: true });
  for (let i = 0; i < count; i++) writeFileSync(join(library, name(i)), noteText(i));
  const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
  mkdirSync(config, { recursive: true, mode: 0o700 });
  writeFileSync(join(config, "appstate.json"), JSON.stringify({ schemaVersion: 2, data: { homeFolder: library, projectLayout: LAYOUT } }));
  return { home, library };
}
