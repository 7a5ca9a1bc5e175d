// @vitest-environment node
import { describe, expect, it } from "vitest";
import { orderModulePreloads, startupImports, withStartupImports } from "../scripts/preload-order.ts";

const link = (chunk: string) => `    <link rel="modulepreload" crossorigin href="/assets/${chunk}.js">\n`;
const style = (name: string) => `    <link rel="stylesheet" crossorigin href="/assets/${name}.css">\n`;

describe("orderModulePreloads", () => {
  it("puts the shared modules in their fixed order, other preloads after them, and leaves the rest alone", () => {
    const head = `<head>\n    <script type="module" crossorigin src="/assets/main-C1N0EQAl.js"></script>\n`;
    const tail = `    <link rel="stylesheet" crossorigin href="/assets/main-Cnnx0Mqr.css">\n</head>\n`;
    const built = head + link("combo-D57ILqGP") + link("useCloudAccount-Ab_-12cd") + link("react-BeQ1AAEB") + link("icons-x1y2z3w4") + link("shell-C4nkRiPI") + tail;
    expect(orderModulePreloads(built)).toBe(
      head + link("shell-C4nkRiPI") + link("combo-D57ILqGP") + link("react-BeQ1AAEB") + link("icons-x1y2z3w4") + link("useCloudAccount-Ab_-12cd") + tail,
    );
  });
});

// The parts of a built chunk that the startup preloads read.
const chunk = (fileName: string, imports: string[], dynamicImports: string[] = [], css: string[] = []) => ({
  type: "chunk" as const,
  fileName,
  imports,
  dynamicImports,
  viteMetadata: { importedCss: new Set(css), importedAssets: new Set<string>() },
});

describe("startup imports", () => {
  // main imports shell and loads frame at once; frame imports views and shell;
  // views load editor lazily, which is no start-up import.
  const main = chunk("assets/main-a.js", ["assets/shell-b.js"], ["assets/frame-c.js"]);
  const bundle = Object.fromEntries(
    [
      main,
      chunk("assets/shell-b.js", []),
      chunk("assets/frame-c.js", ["assets/views-d.js", "assets/shell-b.js"], [], ["assets/frame-c.css"]),
      chunk("assets/views-d.js", [], ["assets/editor-e.js"], ["assets/views-d.css"]),
      chunk("assets/editor-e.js", [], [], ["assets/editor-e.css"]),
    ].map((c) => [c.fileName, c]),
  );

  it("preloads what the entry loads at once, not the entry's own imports nor lazy views, with styles in cascade order", () => {
    expect(startupImports(main as never, bundle as never)).toEqual({
      scripts: ["assets/frame-c.js", "assets/views-d.js"],
      styles: ["assets/views-d.css", "assets/frame-c.css"],
    });
  });

  it("adds the links before the head ends, once", () => {
    const head = `<head>\n    <script type="module" crossorigin src="/assets/main-a.js"></script>\n` + link("views-d");
    const built = `${head}  </head>\n  <body></body>\n`;
    const imports = { scripts: ["assets/frame-c.js", "assets/views-d.js"], styles: ["assets/views-d.css", "assets/frame-c.css"] };
    const preloaded = withStartupImports(built, imports);
    expect(preloaded).toBe(`${head}${link("frame-c")}${style("views-d")}${style("frame-c")}  </head>\n  <body></body>\n`);
    expect(withStartupImports(preloaded, imports)).toBe(preloaded);
    expect(withStartupImports(built, { scripts: [], styles: [] })).toBe(built);
  });
});
