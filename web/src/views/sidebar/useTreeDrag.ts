// The window-wide half of dragging a row: pointer moves find the folder or
// list under the pointer, the release drops the document there, and
// Escape (taken before any other handler) or a cancelled pointer ends the drag.
import { dropTargetAt } from "../../ui";
import { useEffect } from "react";
import { dropIndex, rowSide } from "../../model/sidebarLists";
import type { DropTarget, HoverSwitch, RowMark, TreeDrag } from "../../stores/sidebar";

const NEXT_TAB = ".sidebar-header [data-tab-id='next']";

/** Where the drop line goes among a list's rows: by their vertical middles. */
function indexAmong(rows: Iterable<Element>, y: number): number {
  const middles = [...rows].map((row) => {
    const box = row.getBoundingClientRect();
    return box.top + box.height / 2;
  });
  return dropIndex(middles, y);
}

/** The targets under the pointer, innermost first; the drag takes the first it may use. */
export function targetsUnder(element: Element | null, x: number, y: number): DropTarget[] {
  const targets: DropTarget[] = [];
  const headers = element?.closest<HTMLElement>("[data-folder-headers]");
  if (headers) {
    const rows = [...headers.querySelectorAll<HTMLElement>("[data-group-drop-id]")];
    targets.push({ kind: "folderHeaders", index: indexAmong(rows, y), shown: rows.map((row) => row.dataset.groupDropId!) });
  }
  const order = element?.closest<HTMLElement>("[data-folder-order]");
  if (order?.dataset.folderOrder) {
    const rows = [...order.querySelectorAll<HTMLElement>("[data-folder-row]")];
    const place = { index: indexAmong(rows, y), shown: rows.map((row) => row.dataset.folderRow!) };
    // Within the Folder the drag started in its rows are put in order; from elsewhere the document moves into it there.
    targets.push({ kind: "folderOrder", folderId: order.dataset.folderOrder, ...place }, { kind: "collection", folderId: order.dataset.folderOrder, ...place });
  }
  const block = element?.closest<HTMLElement>("[data-project-files-drop]")?.dataset.projectFilesDrop;
  if (block === "top" || block === "bottom") targets.push({ kind: "projectFiles", block });
  const collection = element?.closest<HTMLElement>("[data-group-drop-id]")?.dataset.groupDropId;
  if (collection) targets.push({ kind: "collection", folderId: collection });
  const folder = element?.closest<HTMLElement>("[data-tree-drop-folder]")?.dataset.treeDropFolder;
  if (folder !== undefined) targets.push({ kind: "folder", path: folder });
  const next = element?.closest<HTMLElement>("[data-next-drop]");
  if (next) targets.push({ kind: "next", index: indexAmong(next.querySelectorAll("[data-next-path]"), y) });
  // The Next tab in the sidebar's header stands for the end of Next.
  if (element?.closest(NEXT_TAB)) targets.push({ kind: "next", index: element.ownerDocument.querySelectorAll("[data-next-drop] [data-next-path]").length });
  const list = element?.closest<HTMLElement>("[data-reorder-list]");
  const name = list?.dataset.reorderList;
  if (list && (name === "today" || name === "pinned" || name === "favorites")) {
    targets.push({ kind: "reorder", list: name, index: indexAmong(list.querySelectorAll("[data-reorder-row]"), y) });
  }
  if (element?.closest("[data-today-drop], .sidebar-header [data-tab-id='today']")) targets.push({ kind: "today" });
  const column = element?.closest<HTMLElement>("[data-board-column-id]");
  if (column?.dataset.boardId) {
    const cards = [...column.querySelectorAll<HTMLElement>("[data-card-path]")];
    const below = cards.find((card) => {
      const box = card.getBoundingClientRect();
      return box.top + box.height / 2 > y;
    });
    const count = Number(column.querySelector<HTMLElement>("[data-card-count]")?.dataset.cardCount ?? cards.length);
    const index = below ? Number(below.dataset.rawIndex ?? 0) : count;
    targets.push({ kind: "boardColumn", boardId: column.dataset.boardId, columnId: column.dataset.boardColumnId!, index });
  }
  const tray = element?.closest<HTMLElement>("[data-inbox-drop]");
  if (tray) targets.push({ kind: "tray", tray: tray.dataset.inboxDrop === "backlog" ? "Backlog" : "Inbox", index: indexAmong(tray.querySelectorAll("[data-tray-row]"), y) });
  const day = element?.closest<HTMLElement>("[data-planner-day]");
  if (day?.dataset.plannerDay) targets.push({ kind: "plannerDay", day: day.dataset.plannerDay, week: Number(day.dataset.plannerWeek ?? 0), x, y });
  return targets;
}

/** The File Manager row under the pointer, marked before or after by its middle. */
function markUnder(element: Element | null, y: number): RowMark | null {
  const row = element?.closest<HTMLElement>(".file-manager [data-tree-path]");
  if (!row?.dataset.treePath) return null;
  return { path: row.dataset.treePath, side: rowSide(row.getBoundingClientRect(), y) };
}

/** A sidebar tab or a mode button that a resting drag switches to. */
function switchUnder(element: Element | null): string | null {
  // Resting on the Next tab switches nothing: Next is a list of this sidebar, not a tab's scope.
  if (element?.closest(NEXT_TAB)) return null;
  const tab = element?.closest<HTMLElement>(".sidebar-header [data-tab-id]")?.dataset.tabId;
  if (tab !== undefined) return `tab:${tab}`;
  const mode = element?.closest<HTMLElement>("[data-file-drop-mode]")?.dataset.fileDropMode;
  return mode !== undefined ? `mode:${mode}` : null;
}

/** The release over a target, with the Folder the row was pressed in (null outside the Folders list). */
export type TreeDropHandler = (path: string, target: DropTarget, folder: string | null) => void;

export function useTreeDrag(drag: TreeDrag, hover: HoverSwitch, onDrop: TreeDropHandler): void {
  // Listening from the start, not from the press, puts Escape here ahead of the
  // handlers that parts of the window add later, so a running drag takes it first.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || drag.state.get().path === null) return;
      hover.end();
      if (!drag.cancel()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [drag, hover]);
  // Listening before any press: the moves and the release that follow a press
  // can arrive before the page has drawn it, and a listener added after that
  // drawing missed them, so a quick drag ended as a click and dropped nothing.
  useEffect(() => {
    let cleared = false;
    const onMove = (event: PointerEvent) => {
      if (drag.state.get().path === null) return;
      // A release this page never saw (outside the window) ends the press.
      if ((event.buttons & 1) === 0) {
        drag.cancel();
        hover.end();
        return;
      }
      const element = dropTargetAt(event.clientX, event.clientY);
      const point = { x: event.clientX, y: event.clientY };
      const moved = drag.move(point, targetsUnder(element, point.x, point.y), markUnder(element, point.y));
      if (!moved) return;
      event.preventDefault();
      hover.over(drag.state.get().kind === "file" ? switchUnder(element) : null);
      if (!cleared) window.getSelection()?.removeAllRanges();
      cleared = true;
    };
    const onUp = () => {
      if (drag.state.get().path === null) return;
      cleared = false;
      hover.end();
      const release = drag.release();
      if (release.kind === "drop") onDrop(release.path, release.target, release.folder);
    };
    const onCancel = () => {
      if (drag.state.get().path === null) return;
      cleared = false;
      hover.end();
      drag.cancel();
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onCancel);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onCancel);
    };
  }, [drag, hover, onDrop]);
}
