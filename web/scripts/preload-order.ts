import type { IndexHtmlTransformContext, Plugin } from "vite";

// Vite lists a page's module preloads in the order its bundler meets them
// (the preload polyfill first, so `combo` leads). The pages preload the shared
// modules in this fixed order instead: the page library, the rest of what the
// main page's entry imports (it runs once they are in), then the frame's
// libraries.
const ORDER = ["shell", "combo", "platform", "react", "vendor", "icons"];

const PRELOAD = /^[ \t]*<link rel="modulepreload"[^>]*href="[^"]*\/([A-Za-z0-9_.-]+?)-[A-Za-z0-9_-]{8}\.js"[^>]*>\r?\n/gm;

function rank(chunk: string): number {
  const index = ORDER.indexOf(chunk);
  return index < 0 ? ORDER.length : index;
}

export function orderModulePreloads(html: string): string {
  const links = [...html.matchAll(PRELOAD)];
  if (links.length < 2) return html;
  const sorted = links
    .map((match, position) => ({ text: match[0], rank: rank(match[1]), position }))
    .sort((a, b) => a.rank - b.rank || a.position - b.position)
    .map((link) => link.text)
    .join("");
  const first = links[0].index;
  return html.slice(0, first) + sorted + html.slice(first).replace(PRELOAD, "");
}

/** What the page's entry imports when it runs: its chunk names and their styles. */
export interface StartupImports {
  scripts: string[];
  styles: string[];
}

type Bundle = NonNullable<IndexHtmlTransformContext["bundle"]>;
type Chunk = NonNullable<IndexHtmlTransformContext["chunk"]>;

// The chunks the entry loads with `import()` as soon as it runs, with every
// chunk they import: the main page's frame, which the entry mounts at once.
export function startupImports(entry: Chunk, bundle: Bundle): StartupImports {
  const scripts: string[] = [];
  const styles = new Set<string>();
  const visit = (file: string) => {
    const chunk = bundle[file];
    if (!chunk || chunk.type !== "chunk" || scripts.includes(file) || file === entry.fileName || entry.imports.includes(file)) return;
    scripts.push(file);
    chunk.imports.forEach(visit);
    // A chunk's styles after those of what it imports: the order they cascade in.
    for (const css of chunk.viteMetadata?.importedCss ?? []) styles.add(css);
  };
  entry.dynamicImports.forEach(visit);
  return { scripts, styles: [...styles] };
}

// The page fetches the frame while its entry runs, as it would if the entry
// imported the frame itself, and holds the frame's styles from the start.
export function withStartupImports(html: string, imports: StartupImports): string {
  const present = (file: string) => html.includes(`/${file}"`);
  const links = [
    ...imports.scripts.filter((file) => !present(file)).map((file) => `    <link rel="modulepreload" crossorigin href="/${file}">\n`),
    ...imports.styles.filter((file) => !present(file)).map((file) => `    <link rel="stylesheet" crossorigin href="/${file}">\n`),
  ].join("");
  return links === "" ? html : html.replace(/^([ \t]*<\/head>)/m, `${links}$1`);
}

export function modulePreloadOrder(): Plugin {
  return {
    name: "velmar:module-preload-order",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: (html, context) =>
        orderModulePreloads(context.chunk && context.bundle ? withStartupImports(html, startupImports(context.chunk, context.bundle)) : html),
    },
  };
}
