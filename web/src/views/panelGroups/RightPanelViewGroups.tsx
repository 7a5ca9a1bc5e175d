// The right panel's list of many files at once: one group per file with its
// sections and items. Groups far from the view are placeholders of their
// expected height until they come near, so hundreds of files open at once.
import { FileText } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import { groupOf } from "../../model/sidebar/groups";
import { ContextMenu, MenuItem, followPointer, swallowNextClick, useNearBlocks } from "../../ui";
import { GroupItemRow } from "./GroupItemRow";
import { DRAG_START_PX, GROUP_NEAR_PX, groupPlaceholderHeight, initiallyDrawn, reorderedIds } from "./groupLayout";
import type { GroupItem, GroupResource, PanelGroup, PanelGroupSection, RightPanelViewGroupsProps } from "./types";
import "./panelGroups.css";
import { platformWords } from "../../platform/platformWords";

type ItemRef = { path: string; id: string };
type Menu = ItemRef & { x: number; y: number };
type Drag = ItemRef & { sectionId: string; slot: number | null };

const fileName = (path: string) => path.split("/").pop() ?? path;
const nameWithoutExtension = (path: string) => fileName(path).replace(/\.[^./]+$/, "");

/** The nearest ancestor that scrolls: the panel whose view decides what is near. */
function scrollingParent(element: HTMLElement | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

export function RightPanelViewGroups(props: RightPanelViewGroupsProps) {
  const { area, groups, actions } = props;
  const container = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState<ReadonlySet<string>>(() => new Set(initiallyDrawn(groups.map((group) => group.path), props.part)));
  const nearness = useNearBlocks(() => scrollingParent(container.current), { marginPx: GROUP_NEAR_PX });
  const [editing, setEditing] = useState<ItemRef | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const latest = useRef(props);
  latest.current = props;
  // One ref callback per path, so that a render does not stop and restart watching every group.
  const groupRefs = useRef(new Map<string, (element: HTMLElement | null) => void>());
  const groupRef = (path: string) => {
    let ref = groupRefs.current.get(path);
    if (!ref) groupRefs.current.set(path, (ref = (element) => nearness.track(path, element)));
    return ref;
  };

  // A group that came near stays drawn.
  useEffect(() => {
    if ([...nearness.near].every((path) => drawn.has(path))) return;
    setDrawn((previous) => new Set([...previous, ...nearness.near]));
  }, [nearness.near]);

  const busy = editing !== null || menu !== null;
  useEffect(() => latest.current.onBusyChange?.(busy), [busy]);
  useEffect(() => () => latest.current.onBusyChange?.(false), []);

  // Above the active file: once everything is drawn, the active file's block sits at the panel's top.
  const allDrawn = groups.every((group) => drawn.has(group.path));
  useEffect(() => {
    if (props.part !== "before" || !allDrawn) return;
    const root = scrollingParent(container.current);
    if (!root || !container.current) return;
    root.scrollTop += container.current.getBoundingClientRect().bottom - root.getBoundingClientRect().top;
  }, [props.anchorKey, allDrawn]);

  const itemsOf = (path: string): readonly GroupItem[] => latest.current.files.find((file) => file.path === path)?.data[area] ?? [];

  const finishEdit = (ref: ItemRef, text: string | null) => {
    setEditing(null);
    if (text === null || text.trim() === "") return;
    if (area === "tasks") actions.editTask(ref.path, ref.id, text);
    else if (area === "notes") actions.editNote(ref.path, ref.id, text);
    else actions.renameResource(ref.path, ref.id, text.trim());
  };

  const startDrag = (path: string, section: PanelGroupSection, item: GroupItem, event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0 || editing) return;
    if ((event.target as Element).closest("button, input, textarea, a")) return;
    if (groupOf(itemsOf(path)).has(item.id)) return;
    const list = event.currentTarget.parentElement!;
    const startY = event.clientY;
    const startX = event.clientX;
    let current: Drag | null = null;
    const slotAt = (y: number) => {
      const middles = [...list.querySelectorAll<HTMLElement>("[data-item-id]")].map((row) => {
        const box = row.getBoundingClientRect();
        return box.top + box.height / 2;
      });
      const box = list.getBoundingClientRect();
      if (y < box.top || y > box.bottom) return null;
      const at = middles.findIndex((middle) => middle > y);
      return at < 0 ? middles.length : at;
    };
    const stop = followPointer({
      move: (move) => {
        if (!current && Math.hypot(move.clientX - startX, move.clientY - startY) < DRAG_START_PX) return;
        document.body.classList.add("panel-groups-dragging");
        current = { path, id: item.id, sectionId: section.id, slot: slotAt(move.clientY) };
        setDrag(current);
      },
      up: () => finish(true),
      cancel: () => finish(false),
    });
    const key = (press: KeyboardEvent) => {
      if (press.key === "Escape") finish(false);
    };
    window.addEventListener("keydown", key, true);
    function finish(drop: boolean) {
      stop();
      window.removeEventListener("keydown", key, true);
      document.body.classList.remove("panel-groups-dragging");
      setDrag(null);
      if (!current) return;
      swallowNextClick();
      if (!drop || current.slot === null) return;
      const shown = section.items.map((entry) => entry.id);
      const next = reorderedIds(shown, groupOf(itemsOf(path)), item.id, current.slot);
      if (!next) return;
      actions.reorder(area, path, area === "tasks" && latest.current.taskOrder === "newest" ? [...next].reverse() : next);
    }
  };

  const openMenu = (ref: ItemRef, event: MouseEvent) => {
    event.preventDefault();
    setMenu({ ...ref, x: event.clientX, y: event.clientY });
  };
  const menuItem = menu ? groups.find((group) => group.path === menu.path)?.sections.flatMap((section) => section.items).find((item) => item.id === menu.id) : undefined;

  const renderGroup = (group: PanelGroup) => (
    <>
      <button type="button" className="panel-group__header" title={`Open ${nameWithoutExtension(group.path)}`} onClick={() => props.onOpenFile(group.path)}>
        <FileText size={13} aria-hidden />
        <span className="panel-group__name">{nameWithoutExtension(group.path)}</span>
        <span className="panel-group__count">{group.count}</span>
      </button>
      {group.sections.map((section) => (
        <div key={section.id} className="panel-group__section">
          {section.name && <div className="panel-group__section-name">{section.name}</div>}
          <ul className="panel-group__items">
            {section.items.map((item, index) => {
              const ref = { path: group.path, id: item.id };
              const dropBefore = drag?.path === group.path && drag.sectionId === section.id && drag.slot === index;
              return (
                <GroupRow key={item.id} dropBefore={dropBefore}>
                  <GroupItemRow
                    area={area}
                    item={item}
                    editing={editing?.path === group.path && editing.id === item.id}
                    taskViewMode={props.taskViewMode}
                    resourceClickAction={props.resourceClickAction}
                    formatNote={props.formatNote}
                    renderResourceIcon={props.renderResourceIcon}
                    onStartEdit={() => setEditing(ref)}
                    onFinishEdit={(text) => finishEdit(ref, text)}
                    onToggle={() => actions.toggleTask(group.path, item.id)}
                    onDelete={() => actions.trash(area, group.path, item.id)}
                    onOpen={(inNewPlace) => actions.openResource(group.path, item as GroupResource, inNewPlace)}
                    onContextMenu={(event) => openMenu(ref, event)}
                    onPointerDown={(event) => startDrag(group.path, section, item, event)}
                  />
                </GroupRow>
              );
            })}
            {drag?.path === group.path && drag.sectionId === section.id && drag.slot === section.items.length && <li className="panel-group__drop-line" aria-hidden />}
          </ul>
        </div>
      ))}
    </>
  );

  return (
    <div className="panel-groups" ref={container}>
      {groups.map((group) => (
        <section
          key={group.path}
          className={`panel-group${props.dropTargetPath === group.path ? " panel-group--drop-target" : ""}`}
          data-group-path={group.path}
          ref={groupRef(group.path)}
        >
          {drawn.has(group.path) ? (
            renderGroup(group)
          ) : (
            <div className="panel-group__placeholder" aria-hidden style={{ height: groupPlaceholderHeight(area, group.count, group.sections) }} />
          )}
        </section>
      ))}
      {menu && menuItem && (
        <ContextMenu x={menu.x} y={menu.y} label="Item" onClose={() => setMenu(null)}>
          {area === "resources" && <MenuItem onSelect={() => (setMenu(null), actions.openResource(menu.path, menuItem as GroupResource, false))}>Open</MenuItem>}
          {area === "resources" && actions.referenceInChat && !(menuItem as GroupResource).ghost && (
            <MenuItem onSelect={() => (setMenu(null), actions.referenceInChat!(menu.path, menuItem as GroupResource))}>Reference in chat</MenuItem>
          )}
          {area === "resources" && ["file", "folder"].includes((menuItem as GroupResource).type) && !(menuItem as GroupResource).ghost && (
            <MenuItem onSelect={() => (setMenu(null), actions.showResourceInFinder(menuItem as GroupResource))}>{`Show in ${platformWords.fileManager}`}</MenuItem>
          )}
          <MenuItem onSelect={() => (setMenu(null), setEditing({ path: menu.path, id: menu.id }))}>{area === "resources" ? "Rename" : "Edit"}</MenuItem>
          <MenuItem onSelect={() => (setMenu(null), props.onOpenFile(menu.path))}>Open {fileName(menu.path)}</MenuItem>
          <MenuItem onSelect={() => (setMenu(null), actions.trash(area, menu.path, menu.id))}>Delete</MenuItem>
        </ContextMenu>
      )}
    </div>
  );
}

function GroupRow({ dropBefore, children }: { dropBefore: boolean; children: ReactNode }) {
  return (
    <>
      {dropBefore && <li className="panel-group__drop-line" aria-hidden />}
      {children}
    </>
  );
}

export default RightPanelViewGroups;
