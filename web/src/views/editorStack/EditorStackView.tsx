// Several Markdown files of one scope as one long scroll of editors (or a grid
// of cards). Only the blocks near the view, the recently used ones and the
// active one hold a live editor; the others keep their place with a
// placeholder of the height they were last drawn at. A block whose editor is
// not ready yet keeps that height too, so mounting moves nothing.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { MarkdownEditorHandle } from "../editor";
import { LIVE_MARGIN_PX, placeholderHeight, rememberedHeights, touchRecent } from "./blockHeights";
import { StackBlock } from "./StackBlock";
import { StackOutline } from "./StackOutline";
import type { EditorStackViewProps } from "./types";
import { useNearBlocks } from "../../ui";
import "./editorStack.css";

const ACTIVE_OFFSET_PX = 12;
const HEADING_OFFSET_PX = 24;

type PendingFocus = { path: string; edge: "start" | "end" };

export function EditorStackView(props: EditorStackViewProps) {
  const { paths, activePath, repository, actions } = props;
  const scroller = useRef<HTMLDivElement>(null);
  // A height is remembered once the block is drawn as it will stay: as a
  // placeholder, or with its editor made. Grid cards all have one height.
  const observers = useNearBlocks(() => scroller.current, {
    marginPx: LIVE_MARGIN_PX,
    onMeasure: (path, height) => {
      if (!latest.current.grid && blocks.current.get(path)?.dataset.settled === "true") rememberedHeights.set(path, height);
    },
  });
  const blocks = useRef(new Map<string, HTMLElement>());
  const handles = useRef(new Map<string, MarkdownEditorHandle>());
  const handleRefs = useRef(new Map<string, (handle: MarkdownEditorHandle | null) => void>());
  const blockRefs = useRef(new Map<string, (element: HTMLElement | null) => void>());
  const [recent, setRecent] = useState<string[]>([]);
  // The blocks whose editor exists: until then a block holds its drawn height.
  const [ready, setReady] = useState<ReadonlySet<string>>(() => new Set());
  const pendingFocus = useRef<PendingFocus | null>(null);
  const pendingHeading = useRef<{ path: string; index: number } | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const isLive = (path: string) => path === activePath || recent.includes(path) || observers.near.has(path);

  const scrollBlockTo = (path: string, offset: number) => {
    const block = blocks.current.get(path);
    const root = scroller.current;
    if (!block || !root) return;
    root.scrollTop += block.getBoundingClientRect().top - root.getBoundingClientRect().top - offset;
  };

  const revealHeading = (path: string, index: number) => {
    const block = blocks.current.get(path);
    const root = scroller.current;
    const heading = block?.querySelectorAll(".markdown-visual h1, .markdown-visual h2, .markdown-visual h3, .markdown-visual h4, .markdown-visual h5, .markdown-visual h6")[index];
    if (!root || !heading) return scrollBlockTo(path, 0);
    root.scrollTop += heading.getBoundingClientRect().top - root.getBoundingClientRect().top - HEADING_OFFSET_PX;
  };

  // The active block comes into view when the host changes it, not when the user focused it here.
  const shownScope = useRef<string | null>(null);
  useLayoutEffect(() => {
    const sameScope = shownScope.current === props.scopeKey;
    shownScope.current = props.scopeKey;
    if (!activePath || (sameScope && props.activeFollowed)) return;
    scrollBlockTo(activePath, ACTIVE_OFFSET_PX);
  }, [activePath, props.scopeKey]);

  // The host's toolbar and menu act on the active block's editor.
  useEffect(() => {
    actions.onActiveHandle(activePath ? (handles.current.get(activePath) ?? null) : null, activePath);
  }, [activePath]);
  useEffect(() => () => latest.current.actions.onActiveHandle(null, null), []);

  const handleRef = (path: string) => {
    let ref = handleRefs.current.get(path);
    if (ref) return ref;
    ref = (handle) => {
      if (handle) handles.current.set(path, handle);
      else handles.current.delete(path);
      setReady((current) => (current.has(path) === !!handle ? current : toggled(current, path, !!handle)));
      if (path === latest.current.activePath) latest.current.actions.onActiveHandle(handle, path);
      if (!handle) return;
      const focus = pendingFocus.current;
      if (focus?.path === path) {
        pendingFocus.current = null;
        if (focus.edge === "end") handle.focusEnd();
        else handle.focusStart();
      }
      const heading = pendingHeading.current;
      if (heading?.path === path) {
        pendingHeading.current = null;
        requestAnimationFrame(() => revealHeading(path, heading.index));
      }
    };
    handleRefs.current.set(path, ref);
    return ref;
  };

  // One ref callback per path, so that a render does not stop and restart watching every block.
  const blockRef = (path: string) => {
    let ref = blockRefs.current.get(path);
    if (ref) return ref;
    ref = (element) => {
      observers.track(path, element);
      if (element) blocks.current.set(path, element);
      else blocks.current.delete(path);
    };
    blockRefs.current.set(path, ref);
    return ref;
  };

  /** Makes a block live and keeps it so for a while. */
  const makeRecent = (path: string) => setRecent((current) => (current[0] === path ? current : touchRecent(current, path)));

  const arrowEdge = (path: string, direction: "up" | "down") => {
    const list = latest.current.paths;
    const target = list[list.indexOf(path) + (direction === "up" ? -1 : 1)];
    // At the first or last block nothing happens: the key is taken, so the caret stays put.
    if (!target) return true;
    const edge = direction === "up" ? "end" : "start";
    const handle = handles.current.get(target);
    makeRecent(target);
    if (handle) {
      if (edge === "end") handle.focusEnd();
      else handle.focusStart();
      return true;
    }
    pendingFocus.current = { path: target, edge };
    blocks.current.get(target)?.scrollIntoView?.({ block: "nearest" });
    return true;
  };

  const chooseHeading = (path: string, index: number) => {
    if (handles.current.has(path)) return revealHeading(path, index);
    pendingHeading.current = { path, index };
    makeRecent(path);
    scrollBlockTo(path, 0);
  };

  const settings = {
    rawMode: props.rawMode,
    markdownColors: props.markdownColors,
    colorMode: props.colorMode,
    pageMode: props.pageMode,
    synonymsEnabled: props.synonymsEnabled,
    readOnly: props.readOnly,
  };
  const layout = props.grid ? "grid" : props.pageMode ? "pages" : "list";
  const gridStyle = props.grid
    ? { gridTemplateColumns: props.gridColumns > 0 ? `repeat(${props.gridColumns}, minmax(0, 1fr))` : "repeat(auto-fill, minmax(360px, 1fr))" }
    : undefined;
  const overviews = new Set(props.overviewPaths);

  return (
    <div className="editor-stack">
      {props.outlineOpen && (
        <StackOutline
          paths={paths}
          activePath={activePath}
          repository={repository}
          onChooseFile={(path) => {
            makeRecent(path);
            scrollBlockTo(path, ACTIVE_OFFSET_PX);
          }}
          onChooseHeading={chooseHeading}
          onClose={actions.onCloseOutline}
        />
      )}
      <div className={`editor-stack__scroll editor-stack__scroll--${layout}`} ref={scroller}>
        <div className="editor-stack__blocks" style={gridStyle}>
          {paths.map((path) => {
            const live = isLive(path);
            const settled = !live || ready.has(path);
            const id = repository.findIdByPath(path);
            const height = props.grid || (live && settled) ? undefined : placeholderHeight(rememberedHeights.get(path), id === undefined ? undefined : repository.getState(id)?.body);
            return (
              <section
                key={path}
                data-path={path}
                data-live={live}
                data-settled={settled}
                style={height === undefined ? undefined : live ? { minHeight: height } : { height }}
                className={`editor-stack-block${path === activePath ? " editor-stack-block--active" : ""}`}
                ref={blockRef(path)}
                onFocusCapture={(event) => {
                  if ((event.target as Element).closest(".editor-stack-block__header")) return;
                  makeRecent(path);
                  if (path !== latest.current.activePath) actions.onFocusBlock(path);
                }}
              >
                {live ? (
                  <StackBlock
                    path={path}
                    overview={overviews.has(path)}
                    repository={repository}
                    actions={actions}
                    settings={settings}
                    tableWidths={props.tableColumnWidths[path]}
                    editorRef={handleRef(path)}
                    onArrowEdge={(direction) => arrowEdge(path, direction)}
                  />
                ) : (
                  <div className="editor-stack-block__placeholder" aria-hidden />
                )}
              </section>
            );
          })}
        </div>
      </div>
    </div>
  );
}

function toggled(set: ReadonlySet<string>, key: string, on: boolean): ReadonlySet<string> {
  const next = new Set(set);
  if (on) next.add(key);
  else next.delete(key);
  return next;
}

export default EditorStackView;
