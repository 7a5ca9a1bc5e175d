// The right side panel: the open document's notes, tasks and resources in the
// column layout the settings choose, with each area's options, trash and note editor.
// It changes items only through `onItemsChange`; the frame stores them.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import "./sidePanel.css";
import type { DocumentMetadata, ItemColor, Note, Resource, Task } from "../../model/documents";
import {
  autoScrollStep, bringInHidden, dropIntoSection, dropItem, keepKindSlots, moveShownItem, groupItemWith, pinKeys, pinnedEntries, itemKey, togglePin, withoutPin, withSnooze, columnLayout, columnsForWidth, confirmDeleteOne, confirmEmptyArea, confirmEmptyTrash, dropIndexByMiddle,
  LIST_TITLES, moveInOrder, oneColumnActive, reorderTabs, sectionsOf, TAB_TITLES, isPanelArea, type Confirmation, type PanelArea, type PanelTab,
} from "../../model/sidebar";
import { dropTargetAt, SidebarTabStrip } from "../../ui";
import { AreaAddForm } from "./AddForm";
import { AreaItems, type AreaItemHandlers, type TextHover } from "./AreaItems";
import { AreaOptions } from "./AreaOptions";
import { ADD_LABELS, ColumnHeader, PlainHeader, StackedHeader, StackedOptionsButton } from "./Headers";
import * as change from "./itemChanges";
import { NoteEditorDialog, type NoteEditorTarget } from "./NoteEditorDialog";
import { realClock, type SaverClock } from "./noteDraftSaver";
import { HoverCard } from "./HoverCard";
import { HoverCardTimer, NewItemHighlight, type HoverCardContent } from "./hoverCardTiming";
import { generatedId } from "../../model/documents/metadata";
import { ConfirmAlert, TrashDialog } from "./PanelDialogs";
import { PIN_KEYS, type SidePanelSettings } from "./settings";
import { PinnedItems, type PinnedHandlers } from "./PinnedItems";
import { itemMenu, pinnedMenu, type BoardChoice, type AutoLoadFlag, type ItemMenuActions, type OpenTarget } from "./itemMenu";
import { setAutoLoad, setAutoLoadFile, setAutoLoadFileSite } from "../../model/resources";
import { PanelMenu } from "./PanelMenu";
import { clickSelection, lastClicked, type ClickedItem, type PanelSelection } from "./selection";
import type { PickedResource, ResourceBrowser } from "./ResourceAddForm";
import { usePanelWidth } from "./usePanelWidth";
import { useResourceBrowsing } from "./useResourceBrowsing";

export type ItemsChange = (meta: DocumentMetadata) => change.ItemsPatch | null;

export interface SidePanelProps {
  /** 0 hides the panel. */
  width: number;
  path: string | null;
  documentName: string | null;
  metadata: DocumentMetadata | null;
  settings: SidePanelSettings;
  onSettingsChange: (patch: Partial<SidePanelSettings>) => void;
  /** Applies a change to the named document's current items. */
  onItemsChange: (path: string, change: ItemsChange) => void;
  /** The same, written to the document at once (a pinned task ticked done); `onItemsChange` without it. */
  onItemsChangeNow?: (path: string, change: ItemsChange) => void;
  onOpenResource?: (resource: Resource, background?: boolean) => void;
  /** A resource picked with the keyboard, for the views that open what is picked. */
  onPickResource?: (resource: Resource) => void;
  /** Reconnects an imported placeholder of the document to an item on this computer. */
  onLocateResource?: (path: string, resource: Resource) => void;
  /** The items of another loaded document (for pinned items). */
  dataOf?: (path: string) => DocumentMetadata | undefined;
  onOpenDocument?: (path: string) => void;
  /**
   * Where an item that may move to another file is dragged (null when the drag ends), to mark the file under it;
   * `pinned`: a pinned task, which marks a planner day but never a file.
   */
  onDragItemOver?: (area: PanelArea, path: string, id: string, point: { x: number; y: number } | null, pinned?: boolean) => void;
  /** An item released outside the panel's lists (a task onto a planner day); true when it was taken there. A pinned task is not moved to another file. */
  onDropItemOutside?: (area: PanelArea, path: string, id: string, point: { x: number; y: number }, pinned?: boolean) => boolean;
  /** Asks the system for a file or folder to add as a resource. */
  pickResource?: (folder: boolean) => Promise<PickedResource | null>;
  /** The embedded browser, whose page the add form can take; absent without one. */
  browser?: ResourceBrowser;
  /** Where resources open, and opening one in the other place; absent without the embedded browser. */
  resourceTargets?: { openTarget(resource: Resource): OpenTarget | null; openIn(resource: Resource, target: OpenTarget): void };
  clock?: SaverClock;
  now?: () => Date;
  /** Why a Folder or Project view lists only the open file ("Not in a Folder"). */
  viewNotice?: string;
  /** Another view chosen in the options; without it the choice is saved as `rightPanelView`. */
  onViewChange?: (view: SidePanelSettings["rightPanelView"]) => void;
  /** Above the areas: the view pill of Folder and Project views. */
  header?: ReactNode;
  /** The other files' items of a Folder or Project view, above and below the open file's. */
  otherFiles?: (area: PanelArea, part: "before" | "after") => ReactNode;
  /** Puts text on the clipboard (an item's content or address). */
  copyText?: (text: string) => void;
  /** The boards a task can be added to, and adding it at a column's end. */
  boards?: readonly BoardChoice[];
  onAddToBoard?: (path: string, taskId: string, boardId: string, columnId: string) => void;
  /** Shows a file or folder resource in the desktop's file manager. */
  onShowResource?: (resource: Resource) => void;
  /** "Reference in chat": the resource's address into the draft of its document's AI chat. */
  onReferenceInChat?: (resource: Resource, path: string) => void;
  /**
   * Receives how to save the panel's unsent edits of a document (all when null)
   * before a change is made to it from outside; null when the panel goes.
   */
  onFlusher?: (flush: ((path: string | null) => void) | null) => void;
  /** Receives what the keyboard does to the items while the panel is drawn (null when it goes). */
  onKeys?: (keys: PanelKeys | null) => void;
  /** The tools the selected Projects use; the others are left out of the tab order shown (all show without it). */
  tools?: readonly PanelTab[] | null;
  /** The Socials tab's area; without it the tab keeps its place in the order but is not drawn. */
  socials?: ReactNode;
}

/** Selecting an item by id (null clears), and opening it as a click would, or in the background. */
export interface PanelKeys {
  select(id: string | null): void;
  activate(id: string, background?: boolean): boolean;
  /** Groups or ungroups the items picked together; false when none are. */
  group(): boolean;
  ungroup(): boolean;
}

const KIND_PREFIX = { notes: "note", tasks: "task", resources: "resource" } as const;

interface PendingConfirm {
  path: string;
  confirmation: Confirmation;
  run: ItemsChange;
}

interface OpenEditor extends NoteEditorTarget {
  path: string;
}

const textFieldFocused = () => {
  const active = document.activeElement;
  return active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || (active instanceof HTMLElement && active.isContentEditable);
};

/** Whether resources dropped on the panel are taken: never while it is hidden. */
export const panelAcceptsDrops = (width: number) => width > 0;

export function SidePanel(props: SidePanelProps) {
  const { width, path, metadata: meta, settings, onSettingsChange, tools } = props;
  // Reordering writes into the whole saved order, so the tools left out keep their places.
  const tabOrder = tools ? settings.rightTabOrder.filter((tab) => tools.includes(tab)) : settings.rightTabOrder;
  const now = props.now ?? (() => new Date());
  const [shownPath, setShownPath] = useState(path);
  const [adding, setAdding] = useState<PanelArea | null>(null);
  const [connecting, setConnecting] = useState<Resource | null>(null);
  const [options, setOptions] = useState<PanelArea | null>(null);
  const [trashFor, setTrashFor] = useState<PanelArea | null>(null);
  const [pending, setPending] = useState<PendingConfirm | null>(null);
  const [editor, setEditor] = useState<OpenEditor | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [selection, setSelection] = useState<PanelSelection | null>(null);
  const lastClick = useRef<ClickedItem | null>(null);
  // `pinnedFrom`: the item is one of the Pinned block, from that document.
  const [menu, setMenu] = useState<{ area: PanelArea; item: Note | Task | Resource; at: { x: number; y: number }; pinnedFrom?: string } | null>(null);
  const [namingGroup, setNamingGroup] = useState<{ area: PanelArea; groupId: string } | null>(null);
  const [composerIn, setComposerIn] = useState<{ area: PanelArea; anchorId: string } | null>(null);
  const [resourceEdit, setResourceEdit] = useState<{ id: string; field: "title" | "url" } | null>(null);
  const [fresh, setFresh] = useState<string | null>(null);
  const highlight = useRef<NewItemHighlight | null>(null);
  if (highlight.current === null) highlight.current = new NewItemHighlight(setFresh, props.clock ?? realClock);
  const [hoverCard, setHoverCard] = useState<HoverCardContent | null>(null);
  const hoverTimer = useRef<HoverCardTimer | null>(null);
  if (hoverTimer.current === null) hoverTimer.current = new HoverCardTimer(setHoverCard, props.clock ?? realClock);
  useEffect(
    () => () => {
      hoverTimer.current?.cancel();
      highlight.current?.stop();
    },
    [],
  );
  const backgroundPress = useRef<PanelArea | null>(null);
  const gearRefs = useRef<Partial<Record<PanelArea, HTMLButtonElement | null>>>({});
  const stackRef = useRef<HTMLDivElement>(null);
  const stackedGear = useRef<HTMLButtonElement | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const drawnWidth = usePanelWidth(rootRef, width);

  // Another document closes every form, popover and dialog; the note editor saves its draft as it goes.
  if (shownPath !== path) {
    setShownPath(path);
    hoverTimer.current.cancel();
    setAdding(null);
    setOptions(null);
    setTrashFor(null);
    setPending(null);
    setEditor(null);
    setSelected(null);
    setConnecting(null);
    setSelection(null);
    lastClick.current = null;
    setMenu(null);
    setNamingGroup(null);
    setComposerIn(null);
    setResourceEdit(null);
  }

  // Escape, or a plain click anywhere but a menu, puts the selection away.
  useEffect(() => {
    if (!selection) return;
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && setSelection(null);
    const onClick = (event: MouseEvent) => {
      if (event.ctrlKey || event.metaKey || event.shiftKey || (event.target as Element | null)?.closest?.("[role=menu]")) return;
      setSelection(null);
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("click", onClick, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("click", onClick, true);
    };
  }, [selection]);

  const hidden = width <= 0;
  const closeHoverCard = useCallback(() => hoverTimer.current?.cancel(), []);
  const apply = (run: ItemsChange) => {
    if (path !== null) props.onItemsChange(path, run);
  };
  const context = () => ({ now: now() });

  const saveEditor = useCallback(
    (target: NoteEditorTarget, text: string) => {
      const owner = (target as OpenEditor).path;
      const at = now();
      props.onItemsChange(owner, (current) =>
        target.kind === "note" ? (text.trim() === "" ? null : change.editNote(current, target.id, text)) : change.saveConnectedNote(current, target.id, text, { now: at }),
      );
    },
    [props.onItemsChange], // eslint-disable-line react-hooks/exhaustive-deps
  );

  const openConnectedNote = (resource: Resource) => {
    if (!path || !meta) return;
    const note = meta.notes.find((candidate) => candidate.id === resource.noteId && !candidate.deleted);
    setEditor({ path, kind: "resource", id: resource.id, heading: resource.title, text: note?.title ?? "" });
  };
  const locate = (resource: Resource) => {
    if (path !== null) props.onLocateResource?.(path, resource);
  };
  // Opening a placeholder asks where its item is on this computer.
  const openResource = (resource: Resource, background?: boolean) => (resource.ghost ? locate(resource) : props.onOpenResource?.(resource, background));
  useResourceBrowsing({
    openId: editor?.kind === "resource" ? editor.id : null,
    panel: rootRef,
    onClose: () => setEditor(null),
    onBrowse: (id) => {
      const next = meta?.resources.find((resource) => resource.id === id);
      if (!next) return;
      setSelected(next.id);
      openConnectedNote(next);
    },
  });

  // Enter opens what a click opens: a resource in its application, a note in its editor.
  const keyTarget = useRef({ meta, openResource, pickResource: props.onPickResource, selection, groupSelection: (_ungroup: boolean): boolean => false });
  keyTarget.current = {
    meta,
    openResource,
    pickResource: props.onPickResource,
    selection,
    groupSelection: (ungroup: boolean) => {
      if (!selection) return false;
      const { area: name, ids } = selection;
      apply((current) => (ungroup ? change.ungroup(current, name, ids) : change.group(current, name, ids)));
      setSelection(null);
      return true;
    },
  };
  // Outside changes wait for the note editor's draft and any inline edit of their document.
  const editorFlush = useRef<(() => void) | null>(null);
  const flushTarget = useRef({ editorPath: editor?.path ?? null, path });
  flushTarget.current = { editorPath: editor?.path ?? null, path };
  const onFlusher = props.onFlusher;
  useEffect(() => {
    if (!onFlusher) return;
    onFlusher((target) => {
      const { editorPath, path: shown } = flushTarget.current;
      if (target === null || target === editorPath) editorFlush.current?.();
      const active = document.activeElement;
      if ((target === null || target === shown) && active instanceof HTMLElement && rootRef.current?.contains(active) && active.matches("input, textarea")) active.blur();
    });
    return () => onFlusher(null);
  }, [onFlusher]);

  const onKeys = props.onKeys;
  useEffect(() => {
    if (!onKeys) return;
    onKeys({
      select: (id) => {
        setSelected(id);
        const { meta: current, pickResource } = keyTarget.current;
        const resource = id === null ? undefined : current?.resources.find((item) => item.id === id);
        if (resource && !resource.ghost && !resource.deleted) pickResource?.(resource);
      },
      activate: (id, background = false) => {
        const { meta: current, openResource } = keyTarget.current;
        const resource = current?.resources.find((item) => item.id === id);
        if (resource) {
          openResource?.(resource, background);
          return true;
        }
        const note = current?.notes.find((item) => item.id === id);
        if (!note || !path || background) return false;
        setEditor({ path, kind: "note", id: note.id, text: note.title });
        return true;
      },
      group: () => keyTarget.current.groupSelection(false),
      ungroup: () => keyTarget.current.groupSelection(true),
    });
    return () => onKeys(null);
  }, [onKeys, path]);

  /** The section of the area under a dropped item (empty for none) with its shown items and the drop index among them. */
  const sectionDropAt = (name: PanelArea, point: { x: number; y: number }) => {
    const zone = dropTargetAt(point.x, point.y)?.closest<HTMLElement>("[data-section-drop]");
    if (!zone || !rootRef.current?.contains(zone) || zone.closest("[data-area]")?.getAttribute("data-area") !== name) return null;
    const rows = Array.from(zone.querySelectorAll<HTMLElement>(".side-panel-items > [data-item-id]"));
    const middles = rows.map((row) => {
      const box = row.getBoundingClientRect();
      return box.top + box.height / 2;
    });
    return { sectionId: zone.dataset.sectionDrop ?? "", shownIds: rows.map((row) => row.dataset.itemId!), index: dropIndexByMiddle(middles, point.y) };
  };

  // A note connected to a resource stays with it: it is not moved to another file.
  const heldNote = (area: PanelArea, id: string) => area === "notes" && !!meta?.resources.some((resource) => !resource.deleted && resource.noteId === id);

  const textHover: TextHover = settings.rightPanelCondensed
    ? {
        onRestText: (element: HTMLElement, text: string, detail: string | undefined, buttons: number) => {
          const box = element.getBoundingClientRect();
          hoverTimer.current!.rest({ text, detail, box: { left: box.left, top: box.top, width: box.width, height: box.height } }, buttons);
        },
        onLeaveText: () => hoverTimer.current!.cancel(),
      }
    : {};

  const handlers: AreaItemHandlers = {
    onDelete: (area, id) => apply((current) => change.trash(current, area, [id], context())),
    onEditText: (area, id, text) => apply((current) => (area === "notes" ? change.editNote(current, id, text) : change.editTask(current, id, text))),
    onDragItemOver: (area, id, point) => {
      if (path && (!heldNote(area, id) || point === null)) props.onDragItemOver?.(area, path, id, point);
    },
    onDropItem: (area, id, index, cmd, shownIds, point) => {
      if (point && path && !heldNote(area, id) && props.onDropItemOutside?.(area, path, id, point)) return;
      const reversed = area === "tasks" && settings.taskOrder === "newest";
      const into = point ? sectionDropAt(area, point) : null;
      if (into && meta && (meta[area].find((item) => item.id === id)?.sectionId ?? "") !== into.sectionId) {
        apply((current) => {
          const next = dropIntoSection<Note | Task | Resource>(current[area], into.shownIds, id, into.index, into.sectionId || null, cmd, reversed);
          return next ? { [area]: next } : null;
        });
        return;
      }
      apply((current) => {
        const next = dropItem<Note | Task | Resource>(current[area], shownIds, id, index, cmd, reversed);
        if (!next) return null;
        // Shown by type, a reorder moves items only among the places their type holds.
        if (area === "resources" && settings.resourceOrderByType) {
          return { resources: keepKindSlots(current.resources, next as Resource[], (resource) => resource.type) };
        }
        return { [area]: next };
      });
    },
    onSetNoteColor: (id, color) => {
      apply((current) => change.setNoteColor(current, id, color));
      if (settings.noteDefaultColor !== color) onSettingsChange({ noteDefaultColor: color });
    },
    notePalette: settings.notePalette,
    onToggleTask: (id) => apply((current) => change.toggleTask(current, id, context())),
    onEditNote: (note: Note) => path && setEditor({ path, kind: "note", id: note.id, text: note.title }),
    onOpenConnectedNote: (resource: Resource) => {
      setSelected(resource.id);
      openConnectedNote(resource);
    },
    onClickResource: (resource: Resource) => {
      setSelected(resource.id);
      // With the connected note open, a click follows with the note instead of opening.
      if (editor?.kind === "resource") openConnectedNote(resource);
      else if (settings.resourceClickAction === "open") openResource(resource);
    },
    onDoubleClickResource: (resource: Resource) => {
      if (settings.resourceClickAction === "select" && editor?.kind !== "resource") openResource(resource);
    },
    ...(props.onLocateResource ? { onLocateResource: locate } : {}),
    onAdd: (area, text, sectionId) => addTo(area, text, sectionId),
    onReveal: (area, id) => {
      reveal(area);
      if (area === "resources") setSelected(id);
    },
    ...(tabOrder.includes("tasks")
      ? {
          onAddConnectedTask: (resource: Resource) => {
            reveal("tasks");
            setConnecting(resource);
            setAdding("tasks");
          },
        }
      : {}),
    pickResource: props.pickResource,
    browser: props.browser,
    onRenameSection: (area, id, name) => apply((current) => change.renameSection(current, area, id, name)),
    onReorderSections: (area, ids) => apply((current) => change.reorderSections(current, area, ids)),
    ...(settings.taskMulticolorEnabled ? { onSetSectionColor: (id: string, color: ItemColor) => apply((current) => change.setSectionColor(current, id, color)), taskPalette: settings.taskPalette } : {}),
    selectedId: selected,
    freshId: fresh,
    selection: selection && { area: selection.area, ids: new Set(selection.ids) },
    onSelectClick: (name, id, how) => {
      const clicked = { area: name, id };
      const order = Array.from(rootRef.current?.querySelectorAll<HTMLElement>(`[data-right-item-kind="${name}"][data-item-id]`) ?? [], (row) => row.dataset.itemId!);
      setSelection(clickSelection(selection, lastClick.current, clicked, how, order));
      lastClick.current = lastClicked(lastClick.current, clicked, how);
    },
    onItemMenu: (name, item, at) => setMenu({ area: name, item, at }),
    groupNames: meta?.itemGroups ?? [],
    namingGroup,
    onGroupNamed: (_name, groupId, value) => {
      setNamingGroup(null);
      if (value !== null) apply((current) => change.nameGroup(current, groupId, value));
    },
    composerIn,
    onAddInGroup: (name, anchorId, input) => addTo(name, input, undefined, undefined, anchorId),
    onCloseGroupComposer: () => setComposerIn(null),
    resourceEdit,
    onResourceEdited: (id, field, value) => {
      setResourceEdit(null);
      if (value !== null) apply((current) => (field === "title" ? change.renameResource(current, id, value) : change.editResourceUrl(current, id, value)));
    },
    ...textHover,
  };

  const clock = props.clock ?? realClock;
  const dataOf = (other: string) => (other === path ? (meta ?? undefined) : props.dataOf?.(other));
  const pinnedHandlers: PinnedHandlers = {
    onUnpin: (area, owner, id) => onSettingsChange({ [PIN_KEYS[area]]: withoutPin(settings[PIN_KEYS[area]], owner, id) }),
    onTogglePinnedTask: (owner, id) => (props.onItemsChangeNow ?? props.onItemsChange)(owner, (current) => change.toggleTask(current, id, context())),
    onEditPinnedTask: (owner, id, text) => props.onItemsChange(owner, (current) => change.editTask(current, id, text)),
    onSnooze: (owner, id, days) => onSettingsChange({ pinnedTasks: withSnooze(settings.pinnedTasks, owner, id, now(), days) }),
    onOpenDocument: props.onOpenDocument,
    onMenu: (area, owner, item, at) => setMenu({ area, item, at, pinnedFrom: owner }),
    ...textHover,
    onDragPinnedTask: (key, point) => {
      const entry = pinnedEntries(settings.pinnedTasks, "tasks", dataOf, now()).find((candidate) => candidate.key === key);
      if (entry) props.onDragItemOver?.("tasks", entry.path, entry.item.id, point, true);
    },
    onDropPinnedTask: (key, index, shownKeys, point) => {
      const entry = pinnedEntries(settings.pinnedTasks, "tasks", dataOf, now()).find((candidate) => candidate.key === key);
      if (entry && props.onDropItemOutside?.("tasks", entry.path, entry.item.id, point, true)) return;
      const next = moveShownItem(settings.pinnedTasks, shownKeys, key, index, (pin) => itemKey(pin.filePath, pin.id));
      if (next.some((pin, i) => pin !== settings.pinnedTasks[i])) onSettingsChange({ pinnedTasks: next });
    },
  };
  const ask = (confirmation: Confirmation, run: ItemsChange) => path && setPending({ path, confirmation, run });
  const documentName = props.documentName ?? "this file";

  /** `groupWith`: the item whose group the new one joins, right after the group's last member. */
  function addTo(area: PanelArea, input: string | change.ResourceDraft, sectionId?: string, resourceId?: string, groupWith?: string): boolean {
    if (!meta) return false;
    const id = generatedId(KIND_PREFIX[area]);
    const at = { ...context(), newId: () => id };
    const added: ItemsChange = (current) =>
      area === "resources"
        ? change.addResource(current, input as change.ResourceDraft, at, sectionId)
        : area === "notes"
          ? change.addNote(current, input as string, at, sectionId, settings.noteMulticolorEnabled ? { multicolor: true } : { multicolor: false, defaultColor: settings.noteDefaultColor })
          : change.addTask(current, input as string, at, sectionId, resourceId);
    const run: ItemsChange = (current) => {
      const patch = added(current);
      const list = patch?.[area] as (Note | Task | Resource)[] | undefined;
      if (!patch || !list || groupWith === undefined) return patch;
      const fresh = list.find((item) => item.id === id)!;
      return { ...patch, [area]: groupItemWith(list.filter((item) => item.id !== id), groupWith, fresh) };
    };
    if (!run(meta)) return false;
    apply(run);
    if (area === "tasks") highlight.current!.show(id);
    return true;
  }

  const areaBody = (area: PanelArea): ReactNode => {
    if (!meta || !path) return <p className="side-panel-empty">{`No ${LIST_TITLES[area].toLowerCase()} for this file`}</p>;
    return (
      <div
        className="side-panel-area-body"
        // Judged at the press: by the click, the press has already closed a popover and taken the focus off a field.
        onPointerDown={(event) => {
          backgroundPress.current = event.target === event.currentTarget && !options && !textFieldFocused() ? area : null;
        }}
        onClick={(event) => {
          if (event.target === event.currentTarget && backgroundPress.current === area) setAdding(area);
          backgroundPress.current = null;
        }}
      >
        {adding === area && (
          <AreaAddForm
            key={area === "tasks" && connecting ? connecting.id : "plain"}
            area={area}
            connectedTo={area === "tasks" && connecting ? connecting.title : undefined}
            pick={props.pickResource}
            browser={props.browser}
            onAdd={(input) => addTo(area, input, undefined, area === "tasks" ? connecting?.id : undefined)}
            onClose={() => {
              setAdding(null);
              setConnecting(null);
            }}
          />
        )}
        {props.otherFiles?.(area, "before")}
        {/* Keyed by document: inline editors, pinned items' included, close with it. */}
        <AreaItems
          key={path}
          area={area}
          path={path}
          meta={meta}
          settings={settings}
          handlers={handlers}
          pinnedKeys={pinKeys(settings[PIN_KEYS[area]])}
          pinned={<PinnedItems area={area} entries={pinnedEntries(settings[PIN_KEYS[area]], area, dataOf, now())} handlers={pinnedHandlers} clock={clock} />}
        />
        {props.otherFiles?.(area, "after")}
      </div>
    );
  };

  const gear = (area: PanelArea, label = "Options") => (
    <button
      type="button"
      ref={(button) => {
        gearRefs.current[area] = button;
      }}
      className="side-panel-gear"
      aria-label={label === "Options" ? `${LIST_TITLES[area]} options` : label}
      aria-expanded={options === area}
      onClick={() => setOptions(options === area ? null : area)}
    >
      ⚙
    </button>
  );

  const area = (name: PanelTab, header: ReactNode, withGear = true) =>
    name === "socials" ? (
      <section key={name} className="side-panel-area side-panel-area--socials" data-area={name} aria-label={TAB_TITLES[name]}>
        {header}
        {props.socials}
      </section>
    ) : (
    <section key={name} className="side-panel-area" data-area={name} aria-label={LIST_TITLES[name]}>
      {header}
      {areaBody(name)}
      {withGear && <footer className="side-panel-area-footer">{gear(name)}</footer>}
    </section>
  );

  const showHidden = (shown: PanelTab, next: PanelTab, columns: number) => {
    const result = bringInHidden(settings.rightTabOrder, shown, next, columns);
    onSettingsChange({ ...(result.tabOrder ? { rightTabOrder: result.tabOrder } : {}), rightPanelTab: result.current });
  };

  const columns = columnsForWidth(drawnWidth);
  const layout = columnLayout({
    tabOrder,
    columns,
    tabbed: settings.rightPanelTabbed,
    stacked: oneColumnActive(settings.rightPanelOneColumn, settings.oneColumnFiles, path),
    current: settings.rightPanelTab,
    served: props.socials !== undefined ? ["socials"] : [],
  });

  /** Brings an area into view: the current tab, or swapped into the last column. */
  function reveal(area: PanelArea) {
    const shown =
      layout.kind === "stacked" ? layout.areas : layout.kind === "tabbed" ? [layout.current] : layout.kind === "tabbed-pinned" ? [layout.pinned, layout.current] : layout.kind === "columns" ? layout.columns.map((column) => column.area) : [];
    if (shown.includes(area)) return;
    if (layout.kind === "columns" && layout.columns.length > 1) showHidden(layout.columns[layout.columns.length - 1]!.area, area, layout.columns.length);
    else onSettingsChange({ rightPanelTab: area });
  }

  const stackedDrag = (name: PanelTab) => (x: number, y: number) => {
    void x;
    if (layout.kind !== "stacked" || !stackRef.current) return;
    const sections = Array.from(stackRef.current.querySelectorAll<HTMLElement>(":scope > .side-panel-area"));
    const middles = sections.map((section) => {
      const box = section.getBoundingClientRect();
      return box.top + box.height / 2;
    });
    const next = moveInOrder(layout.areas, name, dropIndexByMiddle(middles, y)) as PanelTab[];
    if (next.some((tab, i) => tab !== layout.areas[i])) onSettingsChange({ rightTabOrder: reorderTabs(settings.rightTabOrder, next) });
  };
  const stackedScroll = (_x: number, y: number) => {
    const column = stackRef.current;
    if (!column) return;
    const box = column.getBoundingClientRect();
    column.scrollTop += autoScrollStep(y, box.top, box.bottom);
  };
  const columnDrop = (name: PanelTab) => (x: number, y: number) => {
    const target = dropTargetAt(x, y)?.closest<HTMLElement>("[data-column-header]")?.dataset.columnHeader as PanelTab | undefined;
    if (!target || target === name) return;
    onSettingsChange({ rightTabOrder: settings.rightTabOrder.map((tab) => (tab === name ? target : tab === target ? name : tab)) });
  };

  const tabStrip = (tabs: PanelTab[], current: PanelTab) => (
    <SidebarTabStrip
      tabs={tabs}
      labels={TAB_TITLES}
      activeTabs={[current]}
      onTabClick={(tab) => onSettingsChange({ rightPanelTab: tab })}
      onReorder={(order) => onSettingsChange({ rightTabOrder: reorderTabs(settings.rightTabOrder, order as PanelTab[]) })}
      addButtons={tabs.filter(isPanelArea).map((tab) => ({
        tabId: tab,
        title: ADD_LABELS[tab],
        // The form opens in the area, so a tab in the background comes forward.
        onClick: () => {
          setAdding(tab);
          if (tab !== current) onSettingsChange({ rightPanelTab: tab });
        },
      }))}
    />
  );

  // The Socials tab has nothing to add.
  const addIn = (tab: PanelTab) => (isPanelArea(tab) ? () => setAdding(tab) : undefined);

  let body: ReactNode;
  if (layout.kind === "empty") body = <p className="side-panel-empty">No sidebar tools are available for this project.</p>;
  else if (layout.kind === "stacked")
    body = (
      <div className="side-panel-column side-panel-column--stacked" ref={stackRef}>
        {layout.areas.map((name) =>
          area(
            name,
            <StackedHeader key={`${name}-header`} area={name} onAdd={addIn(name)} onDrop={stackedDrag(name)} onMove={stackedScroll} />,
            false,
          ),
        )}
        <footer className="side-panel-area-footer">
          <StackedOptionsButton current={options} onPick={setOptions} buttonRef={stackedGear} />
        </footer>
      </div>
    );
  else if (layout.kind === "tabbed")
    body = (
      <div className="side-panel-column">
        {tabStrip(layout.tabs, layout.current)}
        {area(layout.current, null)}
      </div>
    );
  else if (layout.kind === "tabbed-pinned")
    body = (
      <>
        <div className="side-panel-column">{area(layout.pinned, <PlainHeader area={layout.pinned} nextHidden={null} onAdd={addIn(layout.pinned)} onShowHidden={() => undefined} />)}</div>
        <div className="side-panel-column">
          {tabStrip(layout.tabs, layout.current)}
          {area(layout.current, null)}
        </div>
      </>
    );
  else
    body = layout.columns.map((column) => (
      <div key={column.area} className="side-panel-column">
        {area(
          column.area,
          <ColumnHeader
            area={column.area}
            nextHidden={column.nextHidden}
            several={layout.columns.length > 1}
            onAdd={addIn(column.area)}
            onShowHidden={() => column.nextHidden && showHidden(column.area, column.nextHidden, layout.columns.length)}
            onDrop={columnDrop(column.area)}
          />,
        )}
      </div>
    ));

  const pinned = (name: PanelArea, id: string) => path !== null && pinKeys(settings[PIN_KEYS[name]]).has(itemKey(path, id));
  const menuActions: ItemMenuActions = {
    togglePin: (name, owner, id) => onSettingsChange({ [PIN_KEYS[name]]: togglePin(settings[PIN_KEYS[name]], owner, id) }),
    ...(props.onAddToBoard ? { addToBoard: props.onAddToBoard } : {}),
    ...(props.copyText ? { copyText: props.copyText } : {}),
    moveToSection: (name, id, sectionId) => apply((current) => change.moveToSection(current, name, id, sectionId)),
    newInGroup: (name, anchorId) => setComposerIn({ area: name, anchorId }),
    nameGroup: (name, groupId) => setNamingGroup({ area: name, groupId }),
    removeGroupName: (_name, groupId) => apply((current) => change.nameGroup(current, groupId, "")),
    removeFromGroup: (name, id) => apply((current) => change.leaveGroup(current, name, id)),
    group: (name, ids) => {
      apply((current) => change.group(current, name, ids));
      setSelection(null);
    },
    ungroup: (name, ids) => {
      apply((current) => change.ungroup(current, name, ids));
      setSelection(null);
    },
    deleteItems: (name, ids) => {
      apply((current) => change.trash(current, name, ids, context()));
      setSelection(null);
    },
    renameResource: (resource) => setResourceEdit({ id: resource.id, field: "title" }),
    editResourceUrl: (resource) => setResourceEdit({ id: resource.id, field: "url" }),
    ...(props.onLocateResource ? { locateResource: locate } : {}),
    ...(props.onShowResource ? { showInFileManager: props.onShowResource } : {}),
    ...(props.onReferenceInChat ? { referenceInChat: props.onReferenceInChat } : {}),
    ...(props.resourceTargets
      ? {
          openTarget: props.resourceTargets.openTarget,
          openIn: props.resourceTargets.openIn,
          setAutoLoad: (resource: Resource, flag: AutoLoadFlag, on: boolean) => {
            const set = { autoLoad: setAutoLoad, autoLoadFile: setAutoLoadFile, autoLoadFileSite: setAutoLoadFileSite }[flag];
            apply((current) => ({ resources: set(current.resources, resource.id, on) }));
          },
        }
      : {}),
  };
  const menuEntries = (open: NonNullable<typeof menu>) => {
    if (!meta || !path) return [];
    const input = {
      area: open.area,
      path: open.pinnedFrom ?? path,
      boards: props.boards,
      item: open.item,
      items: meta[open.area],
      pinned: open.pinnedFrom !== undefined || pinned(open.area, open.item.id),
      sections: sectionsOf(KIND_PREFIX[open.area], meta),
      groupNames: meta.itemGroups ?? [],
      selection: selection?.area === open.area ? selection.ids : [],
      actions: menuActions,
    };
    return open.pinnedFrom !== undefined ? pinnedMenu(input) : itemMenu(input);
  };

  const deleted = (name: PanelArea) => (meta ? change.deletedItems(meta, name) : []);
  const live = (name: PanelArea) => (meta ? meta[name].filter((item) => !item.deleted).length : 0);

  return (
    <div
      ref={rootRef}
      className={`side-panel${settings.rightPanelCondensed ? " side-panel--compact" : ""}`}
      aria-hidden={hidden || undefined}
      data-columns={layout.kind === "columns" ? layout.columns.length : undefined}
      data-layout={layout.kind}
      onDragOver={(event) => {
        if (panelAcceptsDrops(width)) event.preventDefault();
      }}
    >
      {!hidden && props.header}
      {!hidden && <div className="side-panel-columns">{body}</div>}
      {options && !hidden && (
        <AreaOptions
          area={options}
          path={path}
          settings={settings}
          onSettingsChange={onSettingsChange}
          viewNotice={props.viewNotice}
          onViewChange={props.onViewChange ?? ((rightPanelView) => onSettingsChange({ rightPanelView }))}
          deletedCount={deleted(options).length}
          liveCount={live(options)}
          onOpenTrash={() => {
            setTrashFor(options);
            setOptions(null);
          }}
          onEmptyAll={() => {
            const name = options;
            setOptions(null);
            ask(confirmEmptyArea(name, documentName, live(name)), (current) => change.trash(current, name, undefined, context()));
          }}
          sections={meta ? change.sectionList(meta, options) : []}
          sectionsOn={meta ? change.sectionsEnabled(meta, options) : false}
          onSections={{
            enable: (on) => apply((current) => change.setSectionsEnabled(current, options, on)),
            add: (name) => apply((current) => change.addSection(current, options, name, context(), settings.taskMulticolorEnabled)),
            rename: (id, name) => apply((current) => change.renameSection(current, options, id, name)),
            remove: (id) => apply((current) => change.deleteSection(current, options, id)),
          }}
          onClose={() => setOptions(null)}
          anchorRef={layout.kind === "stacked" ? stackedGear : { current: gearRefs.current[options] ?? null }}
          pickArea={layout.kind === "stacked" ? setOptions : undefined}
        />
      )}
      {trashFor && (
        <TrashDialog
          area={trashFor}
          documentName={props.documentName}
          deleted={deleted(trashFor)}
          onRestore={(id) => apply((current) => change.restore(current, trashFor, [id]))}
          onDelete={(item: Note | Task | Resource) => ask(confirmDeleteOne(trashFor, change.itemTitle(item)), (current) => change.purge(current, trashFor, [item.id]))}
          onEmpty={() => ask(confirmEmptyTrash(trashFor, deleted(trashFor).length), (current) => change.purge(current, trashFor))}
          onClose={() => setTrashFor(null)}
        />
      )}
      {pending && (
        <ConfirmAlert
          confirmation={pending.confirmation}
          onCancel={() => setPending(null)}
          onConfirm={() => {
            // A confirmation belongs to the document it was asked about.
            if (pending.path === path) props.onItemsChange(pending.path, pending.run);
            setPending(null);
          }}
        />
      )}
      {hoverCard && !hidden && <HoverCard content={hoverCard} onClose={closeHoverCard} />}
      {menu && !hidden && <PanelMenu at={menu.at} label={`${LIST_TITLES[menu.area]} actions`} entries={menuEntries(menu)} onClose={() => setMenu(null)} />}
      {editor && <NoteEditorDialog target={editor} onSave={saveEditor} onClose={() => setEditor(null)} clock={props.clock} flushRef={editorFlush} />}
    </div>
  );
}
