// @vitest-environment node
// What the frame's code brings with it when it loads: the page fetches and
// parses all of it before the frame first renders, on every start and on the
// reload after bulk work. The editor (its view and libraries, most of the
// interface's code) must stay out of it, loaded when a document is first shown.
import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const SRC = resolve(import.meta.dirname, "../../src");
// Static imports and re-exports, not type-only ones nor `import()`.
const STATIC_IMPORT = /(?:^|\n)\s*(?:import|export)\s+(?!type\b)(?:[^"';]*?\sfrom\s+)?["']([^"']+)["']/g;
const EDITOR_LIBRARIES = /^(@tiptap|prosemirror-|markdown-it|highlight\.js|lowlight|linkifyjs)/;

function moduleFile(path: string): string | null {
  for (const candidate of [path, `${path}.ts`, `${path}.tsx`, join(path, "index.ts"), join(path, "index.tsx")]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

/** The page's own modules and the packages reached from `entry` by static imports alone. */
function staticGraph(entry: string): { modules: Set<string>; packages: Set<string> } {
  const modules = new Set<string>();
  const packages = new Set<string>();
  const visit = (file: string) => {
    if (modules.has(file)) return;
    modules.add(file);
    for (const [, spec] of readFileSync(file, "utf8").matchAll(STATIC_IMPORT)) {
      if (!spec!.startsWith(".")) {
        packages.add(spec!.split("/").slice(0, spec!.startsWith("@") ? 2 : 1).join("/"));
        continue;
      }
      const target = moduleFile(resolve(dirname(file), spec!));
      if (target === null) throw new Error(`${file} imports ${spec}, which is no file`);
      visit(target);
    }
  };
  visit(entry);
  return { modules, packages };
}

describe("the frame's code at start-up", () => {
  const { modules, packages } = staticGraph(join(SRC, "app/mainPage.tsx"));

  it("reaches the editor's pane, which loads the editor itself only when a document is shown", () => {
    const pane = join(SRC, "app/EditorPane.tsx");
    expect(modules).toContain(pane);
    expect(readFileSync(pane, "utf8")).toMatch(/import\("\.\.\/views\/editor"\)/);
  });

  it("holds neither the editor's view nor its libraries", () => {
    expect([...modules].filter((file) => file === join(SRC, "views/editor/index.ts") || file.includes("MarkdownEditor"))).toEqual([]);
    expect([...packages].filter((name) => EDITOR_LIBRARIES.test(name))).toEqual([]);
    // The walk itself reads the libraries the frame does need.
    expect(packages).toContain("react");
  });
});
