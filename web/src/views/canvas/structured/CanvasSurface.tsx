// The scene of a structured canvas drawn from its node tree: a node shows
// only while its condition holds and its parents show. Buttons, inputs,
// draggables and drop zones act on the walkthrough player.
import { useEffect, useMemo, useRef, useState } from "react";
import type { CanvasNode, CanvasScene, GalleryItem } from "../../../model/canvas/types";
import { conditionHolds, isNodeVisible, type PlayerSnapshot, type WalkthroughPlayer } from "../../../model/canvas/player";
import { CanvasImage, type ImageSource } from "./CanvasImage";

export interface SurfaceProps {
  scene: CanvasScene;
  snapshot: PlayerSnapshot;
  highlight: ReadonlySet<string>;
  player: Pick<WalkthroughPlayer, "activate" | "input" | "drop">;
  images: ImageSource;
}

const ROW_PX = 460;
/** A press that moves less than this is a click, not a drag. */
const DRAG_PX = 4;
const EXTRA_ROWS = 3;

export function CanvasSurface(props: SurfaceProps) {
  const [selected, setSelected] = useState<string | null>(null);
  const children = useMemo(() => {
    const map = new Map<string | undefined, CanvasNode[]>();
    for (const node of props.scene.nodes) map.set(node.parentId, [...(map.get(node.parentId) ?? []), node]);
    return map;
  }, [props.scene]);
  const state = props.snapshot.state;
  const dragged = useRef<{ id: string; x: number; y: number } | null>(null);
  const latest = useRef(props);
  latest.current = props;

  // A pointer drag released over a drop zone that accepts the item drops it there.
  useEffect(() => {
    const released = (event: PointerEvent) => {
      const source = dragged.current;
      dragged.current = null;
      if (source === null || Math.hypot(event.clientX - source.x, event.clientY - source.y) < DRAG_PX) return;
      const over = document.elementFromPoint(event.clientX, event.clientY)?.closest<HTMLElement>("[data-node-id]");
      const { scene, player } = latest.current;
      const zone = scene.nodes.find((node) => node.id === over?.dataset.nodeId);
      if (zone?.kind !== "dropzone" || !zone.accepts?.includes(source.id)) return;
      setSelected(null);
      player.drop(source.id, zone.id);
    };
    const cancelled = () => void (dragged.current = null);
    document.addEventListener("pointerup", released);
    document.addEventListener("pointercancel", cancelled);
    return () => {
      document.removeEventListener("pointerup", released);
      document.removeEventListener("pointercancel", cancelled);
    };
  }, []);

  const draw = (node: CanvasNode): React.ReactNode => {
    if (!isNodeVisible(props.scene, state, node.id)) return null;
    const marked = props.highlight.has(node.id) || props.snapshot.speechTarget === node.id;
    const common = { key: node.id, "data-node-id": node.id, className: `canvas-node canvas-node--${node.kind}${marked ? " canvas-node--highlight" : ""}${node.tone && node.tone !== "default" ? ` canvas-tone--${node.tone}` : ""}` };
    const kids = (children.get(node.id) ?? []).map(draw);
    switch (node.kind) {
      case "stack":
        return (
          <div {...common} role="group" aria-label={node.label} style={{ display: "flex", flexDirection: node.direction ?? "column" }}>
            {kids}
          </div>
        );
      case "panel":
        return (
          <section {...common} aria-label={node.label}>
            <h2>{node.label}</h2>
            {kids}
          </section>
        );
      case "text":
        return <p {...common}>{node.text ?? node.label}</p>;
      case "button":
        return (
          <button {...common} type="button" aria-pressed={node.selectedWhen ? conditionHolds(state, node.selectedWhen) : undefined} onClick={() => props.player.activate(node.id)}>
            {node.label}
          </button>
        );
      case "input":
        return (
          <label {...common}>
            {node.label}
            <input value={String(state[node.stateKey ?? ""] ?? "")} maxLength={4_000} onChange={(event) => props.player.input(node.id, event.target.value)} />
          </label>
        );
      case "draggable":
        return (
          <button
            {...common}
            type="button"
            aria-pressed={selected === node.id}
            onClick={() => setSelected(selected === node.id ? null : node.id)}
            onPointerDown={(event) => {
              if (event.button === 0) dragged.current = { id: node.id, x: event.clientX, y: event.clientY };
            }}
          >
            {node.label}
          </button>
        );
      case "dropzone":
        return (
          <button
            {...common}
            type="button"
            onClick={() => {
              if (selected !== null && node.accepts?.includes(selected)) {
                props.player.drop(selected, node.id);
                setSelected(null);
              }
            }}
          >
            {node.text ? `${node.label} · ${node.text}` : node.label}
          </button>
        );
      case "image":
        return (
          <div {...common}>
            <CanvasImage imageId={node.imageId!} label={node.label} caption={node.text} source={props.images} />
          </div>
        );
      case "gallery":
        return (
          <div {...common}>
            <Gallery items={node.items ?? []} images={props.images} />
          </div>
        );
      case "diagram":
        return <Diagram {...common} node={node} />;
    }
  };

  const selectedLabel = selected === null ? null : props.scene.nodes.find((node) => node.id === selected)?.label;
  return (
    <div className="canvas-surface" role="region" aria-label={`${props.scene.title} scene`}>
      {(children.get(undefined) ?? []).map(draw)}
      {selectedLabel ? <p className="canvas-status">{`Selected ${selectedLabel}. Choose a destination to move it.`}</p> : null}
    </div>
  );
}

function Gallery({ items, images }: { items: readonly GalleryItem[]; images: ImageSource }) {
  const [query, setQuery] = useState("");
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [position, setPosition] = useState(0);
  const [scroll, setScroll] = useState({ top: 0, height: ROW_PX * 2 });
  const needle = query.trim().toLowerCase();
  const shown = items.filter(
    (item) =>
      (!favoritesOnly || images.favorites?.has(item.imageId)) &&
      (needle === "" || item.title.toLowerCase().includes(needle) || (item.caption ?? "").toLowerCase().includes(needle)),
  );
  const first = Math.max(0, Math.floor(scroll.top / ROW_PX) - EXTRA_ROWS);
  const last = Math.min(shown.length, Math.ceil((scroll.top + scroll.height) / ROW_PX) + EXTRA_ROWS);
  return (
    <div className="canvas-gallery">
      <input type="search" aria-label="Search images" value={query} onChange={(event) => setQuery(event.target.value)} />
      <label>
        <input type="checkbox" checked={favoritesOnly} onChange={(event) => setFavoritesOnly(event.target.checked)} />
        Favorites only
      </label>
      <span>{`${shown.length} images`}</span>
      {shown.length >= 2 ? (
        <input
          type="range"
          aria-label="Collection position"
          min={0}
          max={shown.length - 1}
          value={Math.min(position, shown.length - 1)}
          onChange={(event) => {
            const next = Number(event.target.value);
            setPosition(next);
            setScroll((now) => ({ ...now, top: next * ROW_PX }));
          }}
        />
      ) : null}
      {shown.length === 0 ? <p>No images match.</p> : null}
      <div
        className="canvas-gallery-list"
        ref={(element) => {
          if (element && Math.abs(element.scrollTop - scroll.top) > 1) element.scrollTop = scroll.top;
        }}
        onScroll={(event) => setScroll({ top: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight || ROW_PX * 2 })}
      >
        <div style={{ position: "relative", height: shown.length * ROW_PX }}>
          {shown.slice(first, last).map((item, index) => (
            <div key={item.id} style={{ position: "absolute", top: (first + index) * ROW_PX, height: ROW_PX, left: 0, right: 0 }}>
              <CanvasImage imageId={item.imageId} label={item.title} caption={item.caption} source={images} />
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

function Diagram({ node, ...common }: { node: CanvasNode; className: string; "data-node-id": string }) {
  const graph = node.graph!;
  const at = new Map(graph.nodes.map((each) => [each.id, each]));
  return (
    <figure className={common.className} data-node-id={common["data-node-id"]}>
      <svg viewBox="0 0 600 300" role="img" aria-label={node.label}>
        {graph.edges.map((edge) => {
          const a = at.get(edge.from)!;
          const b = at.get(edge.to)!;
          return (
            <g key={edge.id}>
              <line x1={5 * a.x + 50} y1={2 * a.y + 50} x2={5 * b.x + 50} y2={2 * b.y + 50} stroke="currentColor" />
              {edge.label ? (
                <text x={2.5 * (a.x + b.x) + 50} y={a.y + b.y + 45} textAnchor="middle">
                  {edge.label}
                </text>
              ) : null}
            </g>
          );
        })}
        {graph.nodes.map((each) => (
          <g key={each.id}>
            <rect x={5 * each.x + 10} y={2 * each.y + 30} width={80} height={40} rx={6} fill="var(--surface-raised, #fff)" stroke="currentColor" />
            <text x={5 * each.x + 50} y={2 * each.y + 54} textAnchor="middle">
              {each.label}
            </text>
          </g>
        ))}
      </svg>
      <figcaption>{node.text ?? node.label}</figcaption>
    </figure>
  );
}

