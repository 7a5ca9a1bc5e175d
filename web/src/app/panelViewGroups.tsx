// The right panel in Folder and Project views: the view pill, and the items
// of the scope's other files as groups above and below the open file's.
import { Suspense, useEffect, type ReactNode } from "react";
import type { DocumentMetadata, Resource } from "../model/documents";
import type { FileTreeNode, PanelView } from "../model/appState/types";
import type { Group, Project } from "../model/projectLayout/records";
import { otherFilesItems, pinKeys, reorderSubset, type PanelArea } from "../model/sidebar";
import type { DocumentSet } from "../stores/activation";
import { lazyWithPreload, ResourceIcon } from "../ui";
import type { ResourceItem } from "../model/resources/itemTypes";
import type { GroupArea, GroupItem, GroupResource, PanelGroupActions, RightPanelViewGroupsProps } from "../views/panelGroups";
import {
  hideInView, isViewNarrowed, PanelViewSwitcher, rememberPanelView, resolvePanelView, showInView, unavailableText, visiblePaths, type CustomViewLists, type PanelViewCustom,
} from "../views/planner";
import { PIN_KEYS } from "../views/sidePanel/settings";
import type { ItemsChange, SidePanelSettings } from "../views/sidePanel";
import * as change from "../views/sidePanel/itemChanges";
import type { FrameData } from "./applyLoadedState";

const RightPanelViewGroups = lazyWithPreload<RightPanelViewGroupsProps>(() => import("../views/panelGroups"));
const VIEW_GROUPS_PRELOAD_MS = 3000;
const KINDS = { notes: "note", tasks: "task", resources: "resource" } as const;

export interface PanelViewGroupsInput {
  settings: FrameData;
  panel: SidePanelSettings;
  documents: DocumentSet;
  activeFile: string | null;
  fileDataMap: Readonly<Record<string, DocumentMetadata>>;
  updateSettings(patch: FrameData): void;
  onItemsChange(path: string, change: ItemsChange): void;
  /** `background`: opened without taking the focus (a Ctrl-click). */
  onOpenResource(resource: Resource, background: boolean, documentPath: string): void;
  /** Opening an imported placeholder asks where its item is on this computer. */
  onLocateResource(path: string, resource: Resource): void;
  onShowResource(resource: Resource): void;
  /** "Reference in chat" on another file's resource: that file becomes current and its chat takes the address. */
  onReferenceInChat?(resource: Resource, path: string): void;
}

const list = <T,>(value: unknown) => (Array.isArray(value) ? (value as T[]) : []);
const record = <T,>(value: unknown) => (value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, T>) : {});

export interface PanelViewGroups {
  /** The view in force for the open document. */
  view: PanelView;
  /** Another view for the open document, its custom lists left as they are. */
  chooseView(view: PanelView): void;
  header?: ReactNode;
  otherFiles?: (area: PanelArea, part: "before" | "after") => ReactNode;
  notice?: string;
}

export function usePanelViewGroups(input: PanelViewGroupsInput): PanelViewGroups {
  const { settings, activeFile } = input;
  // The view chosen for this document, else the one chosen last.
  const byDocument = record<PanelView>(settings.rightPanelViewByTab);
  const chosen = (activeFile !== null && byDocument[activeFile]) || settings.rightPanelView;
  const view = (["folder", "project"].includes(chosen as string) ? chosen : "file") as PanelView;
  const library = { fileGroups: list<Group>(settings.fileGroups), projects: list<Project>(settings.projects), fileTree: list<FileTreeNode>(settings.fileTree) };
  const resolved = resolvePanelView({ view, activeFile, ...library });
  const hidden = record<string[]>(settings.rightPanelViewHidden) as CustomViewLists;
  const customOff = list<string>(settings.rightPanelViewCustomOff);
  const scopeKey = resolved.kind === "list" ? resolved.scopeKey : "";
  const scopePaths = resolved.kind === "list" ? resolved.paths : [];
  const narrowed = resolved.kind === "list" && !customOff.includes(scopeKey) && isViewNarrowed(hidden, scopeKey);
  const paths = narrowed ? visiblePaths(hidden, scopeKey, scopePaths, activeFile) : scopePaths;
  const pathsKey = paths.join("\n");

  // The other files' items come from their front matter, loaded once for the scope.
  useEffect(() => {
    if (paths.length === 0) return;
    void input.documents.loadDocumentDataBatch(paths.filter((path) => !input.fileDataMap[path]));
  }, [pathsKey]);

  // The Folder and Project lists load in the background, at once when such a view is chosen.
  const fileView = view === "file";
  useEffect(() => {
    const preload = () => void RightPanelViewGroups.preload().catch(() => undefined);
    if (!fileView) return preload();
    const timer = setTimeout(preload, VIEW_GROUPS_PRELOAD_MS);
    return () => clearTimeout(timer);
  }, [fileView]);

  const remembered = (next: PanelView): FrameData =>
    activeFile === null ? { rightPanelView: next } : { rightPanelView: next, rightPanelViewByTab: rememberPanelView(byDocument, activeFile, next) };
  const chooseView = (next: PanelView) => input.updateSettings(remembered(next));
  if (view === "file" || activeFile === null) return { view, chooseView };

  const notice = resolved.kind === "unavailable" ? unavailableText(resolved.reason) : undefined;
  // A custom list for a view is offered once that scope hides documents; changing it switches it on.
  const hidesDocuments = (kind: "folder" | "project") => {
    const other = resolvePanelView({ view: kind, activeFile, ...library });
    return other.kind === "list" && isViewNarrowed(hidden, other.scopeKey);
  };
  const setHidden = (next: Record<string, string[]>) =>
    input.updateSettings({ rightPanelViewHidden: next, rightPanelViewCustomOff: customOff.filter((key) => key !== scopeKey) });
  const custom: PanelViewCustom = {
    narrowed,
    available: { folder: hidesDocuments("folder"), project: hidesDocuments("project") },
    ...(resolved.kind === "list"
      ? {
          files: scopePaths.map((path) => ({ path, shown: paths.includes(path) })),
          activeFile,
          onToggleFile: (path: string, shown: boolean) =>
            setHidden(shown ? showInView(hidden, scopeKey, path, scopePaths) : hideInView(hidden, scopeKey, path, scopePaths)),
          onShowAll: () => setHidden(Object.fromEntries(Object.entries(hidden).filter(([key]) => key !== scopeKey)) as Record<string, string[]>),
        }
      : {}),
  };

  const header = (
    <PanelViewSwitcher
      view={view}
      count={paths.length}
      notice={notice}
      onChange={(next, { custom }) => {
        const patch = remembered(next);
        const nextScope = resolvePanelView({ view: next, activeFile, ...library });
        if (nextScope.kind === "list") {
          const off = customOff.filter((key) => key !== nextScope.scopeKey);
          patch.rightPanelViewCustomOff = custom ? off : [...off, nextScope.scopeKey];
        }
        input.updateSettings(patch);
      }}
      custom={custom}
    />
  );
  if (resolved.kind !== "list") return { view, chooseView, header, ...(notice ? { notice } : {}) };

  const files = paths.map((path) => ({ path, data: input.fileDataMap[path] }));
  const { panel } = input;
  const now = () => ({ now: new Date() });
  const actions: PanelGroupActions = {
    reorder: (area, path, ids) =>
      input.onItemsChange(path, (meta) => {
        const next = reorderSubset(meta[area] as { id: string }[], ids, (item) => item.id);
        return { [area]: next } as ReturnType<ItemsChange>;
      }),
    editTask: (path, id, text) => input.onItemsChange(path, (meta) => change.editTask(meta, id, text)),
    editNote: (path, id, text) => input.onItemsChange(path, (meta) => change.editNote(meta, id, text)),
    renameResource: (path, id, title) =>
      input.onItemsChange(path, (meta) => ({ resources: meta.resources.map((resource) => (resource.id === id ? { ...resource, title } : resource)) })),
    toggleTask: (path, id) => input.onItemsChange(path, (meta) => change.toggleTask(meta, id, now())),
    trash: (area, path, id) => input.onItemsChange(path, (meta) => change.trash(meta, area, [id], now())),
    openResource: (path, item, inNewPlace) => {
      const resource = input.fileDataMap[path]?.resources.find((candidate) => candidate.id === item.id);
      if (resource?.ghost) input.onLocateResource(path, resource);
      else if (resource) input.onOpenResource(resource, inNewPlace, path);
    },
    showResourceInFinder: (item) => input.onShowResource(item as unknown as Resource),
    ...(input.onReferenceInChat ? { referenceInChat: (path: string, item: GroupResource) => input.onReferenceInChat!(item as unknown as Resource, path) } : {}),
  };

  const otherFiles = (area: PanelArea, part: "before" | "after") => {
    const split = otherFilesItems(KINDS[area], files, activeFile, {
      pinnedKeys: pinKeys(panel[PIN_KEYS[area]]),
      hideCompleted: panel.hideCompleted,
      taskOrder: panel.taskOrder,
    });
    const entries = split[part];
    if (entries.length === 0) return null;
    return (
      <Suspense fallback={null}>
        <RightPanelViewGroups
          area={area as GroupArea}
          part={part === "before" ? "before" : undefined}
          anchorKey={activeFile}
          groups={entries.map((entry) => ({
            path: entry.path,
            count: entry.count,
            sections: entry.sections.map((block, index) => ({ id: block.section?.id ?? `loose-${index}`, name: block.section?.name ?? "", items: block.items as GroupItem[] })),
          }))}
          files={files.map((file) => ({ path: file.path, data: file.data ? { tasks: file.data.tasks, notes: file.data.notes, resources: file.data.resources } : {} }))}
          actions={actions}
          onOpenFile={(path) => void input.documents.requestDocumentActivation({ path, source: "group" })}
          taskOrder={panel.taskOrder}
          taskViewMode={panel.taskViewMode}
          resourceClickAction={panel.resourceClickAction}
          formatNote={(text) => text}
          // The groups' items are the documents' own resource records.
          renderResourceIcon={(item: GroupResource) => <ResourceIcon resource={item as unknown as ResourceItem} />}
        />
      </Suspense>
    );
  };
  return { view, chooseView, header, otherFiles };
}
