import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

// Static imports and re-exports, not type-only ones nor `import()`.
const STATIC_IMPORT = /(?:^|\n)\s*(?:import|export)\s+(?!type\b)(?:[^"';]*?\sfrom\s+)?["']([^"']+)["']/g;

function moduleFile(path: string): string | null {
  for (const candidate of [path, `${path}.ts`, `${path}.tsx`, join(path, "index.ts"), join(path, "index.tsx")]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

/**
 * The page's own modules (absolute paths) and the packages reached from
 * `entry` by static imports alone: what a page fetches and parses before the
 * module runs.
 */
export function staticGraph(entry: string): { modules: Set<string>; packages: Set<string> } {
  const modules = new Set<string>();
  const packages = new Set<string>();
  const visit = (file: string) => {
    if (modules.has(file)) return;
    modules.add(file);
    if (!/\.tsx?$/.test(file)) return;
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
