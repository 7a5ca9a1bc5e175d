// A scene of a structured Canvas drawn as still, script-free markup in a
// given mock state: what the read-only snapshot and each movie frame show.
import { IMAGE_SCHEME } from "../designImages";
import { conditionHolds, isNodeVisible } from "../player";
import type { CanvasGraph, CanvasNode, CanvasScene, CanvasState } from "../types";

export interface SceneView {
  state: CanvasState;
  highlight: ReadonlySet<string>;
  /** Galleries show only their first three items in a fixed viewport. */
  viewport: boolean;
  lazyImages: boolean;
  /** Marks each node with its id, so a frame's cursor can find it. */
  markNodes: boolean;
  /** Collects the image ids the markup refers to, in order. */
  images: Set<string>;
}

const GALLERY_WINDOW = 3;

export const escapeHtml = (text: string) =>
  text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");

function nodeAttributes(node: CanvasNode, view: SceneView, classes: string[] = []): string {
  const styles: string[] = [];
  if (node.kind === "stack") styles.push(`flex-direction:${node.direction ?? "column"}`);
  if (node.tone === "accent") styles.push("color:var(--accent)");
  if (node.tone === "muted") styles.push("color:var(--text-muted)");
  if (view.highlight.has(node.id)) styles.push("outline:2px dashed var(--accent);outline-offset:3px");
  return (classes.length ? ` class="${classes.join(" ")}"` : "")
    + (styles.length ? ` style="${styles.join(";")}"` : "")
    + (view.markNodes ? ` data-movie-node="${escapeHtml(node.id)}"` : "");
}

function image(imageId: string, alt: string, view: SceneView): string {
  view.images.add(imageId);
  return `<img src="${IMAGE_SCHEME}${escapeHtml(imageId)}" alt="${escapeHtml(alt)}"${view.lazyImages ? ' loading="lazy"' : ""}>`;
}

export function figure(imageId: string, title: string, caption: string | undefined, view: SceneView, attributes = ""): string {
  const text = caption === undefined || caption === "" ? "" : `<p>${escapeHtml(caption)}</p>`;
  return `<figure${attributes}>${image(imageId, title, view)}<figcaption>${escapeHtml(title)}${text}</figcaption></figure>`;
}

function diagram(graph: CanvasGraph): string {
  const at = new Map(graph.nodes.map((node) => [node.id, node]));
  const edges = graph.edges.map((edge) => {
    const from = at.get(edge.from)!;
    const to = at.get(edge.to)!;
    const line = `<line x1="${5 * from.x + 50}" y1="${2 * from.y + 50}" x2="${5 * to.x + 50}" y2="${2 * to.y + 50}" stroke="currentColor"></line>`;
    const label = edge.label === undefined ? ""
      : `<text x="${2.5 * (from.x + to.x) + 50}" y="${from.y + to.y + 45}" text-anchor="middle">${escapeHtml(edge.label)}</text>`;
    return line + label;
  });
  const boxes = graph.nodes.map((node) =>
    `<rect x="${5 * node.x + 10}" y="${2 * node.y + 30}" width="80" height="40" rx="6" fill="var(--surface-raised)" stroke="var(--line-subtle)"></rect>`
    + `<text x="${5 * node.x + 50}" y="${2 * node.y + 54}" text-anchor="middle">${escapeHtml(node.label)}</text>`);
  return `<svg viewBox="0 0 600 300" width="600" height="300" role="img">${edges.join("")}${boxes.join("")}</svg>`;
}

function nodeMarkup(scene: CanvasScene, node: CanvasNode, view: SceneView): string {
  const children = () => scene.nodes.filter((child) => child.parentId === node.id).map((child) => visibleNode(scene, child, view)).join("");
  const label = escapeHtml(node.label);
  switch (node.kind) {
    case "stack":
      return `<div role="group" aria-label="${label}"${nodeAttributes(node, view, ["snapshot-stack"])}>${children()}</div>`;
    case "panel":
      return `<section${nodeAttributes(node, view, ["snapshot-panel"])}><h3>${label}</h3>${children()}</section>`;
    case "text":
      return `<p${nodeAttributes(node, view)}>${escapeHtml(node.text ?? node.label)}</p>`;
    case "button": {
      const selected = node.selectedWhen !== undefined && conditionHolds(view.state, node.selectedWhen);
      return `<button type="button" disabled${nodeAttributes(node, view, selected ? ["snapshot-selected"] : [])}>${label}</button>`;
    }
    case "draggable":
    case "dropzone":
      return `<button type="button" disabled${nodeAttributes(node, view)}>${label}</button>`;
    case "diagram":
      return `<figure${nodeAttributes(node, view)}>${diagram(node.graph!)}<figcaption>${escapeHtml(node.text ?? node.label)}</figcaption></figure>`;
    case "input": {
      const value = node.stateKey === undefined ? "" : String(view.state[node.stateKey] ?? "");
      return `<div${nodeAttributes(node, view, ["snapshot-field"])}><span>${label}</span><span class="snapshot-input">${value === "" ? "&nbsp;" : escapeHtml(value)}</span></div>`;
    }
    case "image":
      return figure(node.imageId!, node.label, node.text, view, nodeAttributes(node, view));
    case "gallery": {
      const items = node.items ?? [];
      const shown = view.viewport ? items.slice(0, GALLERY_WINDOW) : items;
      const classes = view.viewport ? "snapshot-gallery snapshot-gallery-viewport" : "snapshot-gallery";
      return `<section aria-label="${label} collection"${nodeAttributes(node, view)}><h3>${label}</h3><p>${items.length} items</p>`
        + `<div class="${classes}">${shown.map((item) => figure(item.imageId, item.title, item.caption, view)).join("")}</div></section>`;
    }
  }
}

function visibleNode(scene: CanvasScene, node: CanvasNode, view: SceneView): string {
  return isNodeVisible(scene, view.state, node.id) ? nodeMarkup(scene, node, view) : "";
}

/** The scene's section: its title, then its visible root nodes. */
export function sceneMarkup(scene: CanvasScene, view: SceneView): string {
  const roots = scene.nodes.filter((node) => node.parentId === undefined).map((node) => visibleNode(scene, node, view)).join("");
  return `<section class="snapshot-scene" aria-label="${escapeHtml(scene.title)}"><h2>${escapeHtml(scene.title)}</h2>${roots}</section>`;
}
