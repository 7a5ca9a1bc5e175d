import type { Plugin } from "vite";

// Vite lists a page's module preloads in the order its bundler meets them
// (the preload polyfill first, so `combo` leads). The pages preload the shared
// modules in this fixed order instead: the page library, then what builds on it.
const ORDER = ["shell", "combo", "react", "vendor", "icons"];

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

export function modulePreloadOrder(): Plugin {
  return {
    name: "velmar:module-preload-order",
    apply: "build",
    transformIndexHtml: { order: "post", handler: orderModulePreloads },
  };
}
