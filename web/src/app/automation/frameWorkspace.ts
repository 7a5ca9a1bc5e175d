// The frame controller seen as the workspace the automation service needs.
import type { FileTreeNode, FolderRecord, ProjectRecord } from "../../model/appState";
import type { FrameController } from "../frameController";
import { refreshLibraryTree } from "../libraryTree";
import type { WorkspaceSnapshot } from "./workspaceIndex";
import type { WorkspaceFrame } from "./workspaceService";

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

/** Pinned and Next documents: known to the workspace even outside its folders. */
function extraPaths(settings: Record<string, unknown>): string[] {
  const pinned = ["pinnedNotes", "pinnedTasks", "pinnedResources"].flatMap((key) => list<{ filePath?: unknown }>(settings[key]).map((p) => p.filePath));
  return [...list<unknown>(settings.nextFiles), ...pinned].filter((p): p is string => typeof p === "string");
}

export function frameWorkspace(frame: FrameController): WorkspaceFrame {
  return {
    snapshot(): WorkspaceSnapshot {
      const settings = frame.settings.get();
      const status = frame.status.get();
      const documents = frame.documents.state.get();
      return {
        // Not while loading, in repair, with saving paused, or while a transfer holds saves back.
        ready: status.loaded && status.ready && !status.repair && frame.persistence.canSave && !frame.scheduler.held,
        view: text(settings.appMode) ?? "editor",
        activeFile: documents.activeFile,
        homeFolder: text(settings.homeFolder),
        fileTree: list<FileTreeNode>(settings.fileTree),
        openFiles: documents.openFiles.map(({ path, name }) => ({ path, name })),
        groups: list<FolderRecord>(settings.fileGroups),
        projects: list<ProjectRecord>(settings.projects),
        activeProjectIds: list<string>(settings.activeProjectIds),
        focusedGroupId: text(settings.focusedGroupId),
        extraPaths: extraPaths(settings),
      };
    },
    data: () => frame.settings.get(),
    updateData: (patch) => frame.updateSettings(patch),
    saveAppState: () => frame.saveAppState(),
    documents: frame.documents,
    setMode: (mode) => frame.setMode(mode as Parameters<FrameController["setMode"]>[0]),
    showProject(projectId, groupId) {
      frame.view.update((v) => ({ ...v, fileManagerOpen: false, todayOpen: false }));
      const expanded = list<string>(frame.settings.get().expandedGroups);
      frame.updateSettings({
        showLeftSidebar: true,
        activeProjectIds: [projectId],
        sidebarTabKey: projectId,
        ...(groupId !== null ? { focusedGroupId: groupId, expandedGroups: expanded.includes(groupId) ? expanded : [...expanded, groupId] } : {}),
      });
    },
    selectProject(projectId) {
      frame.updateSettings({ activeProjectIds: [projectId], sidebarTabKey: projectId });
    },
    authorizationStatus: (path, role) => frame.client.authorizationStatus(path, role),
    async refreshFileTree() {
      const settings = frame.settings.get();
      const tree = await refreshLibraryTree(frame.client, text(settings.homeFolder), settings.fileTree);
      if (tree) frame.updateSettings({ fileTree: tree });
    },
    // The connected-note editor's waiting draft and an open inline edit are saved before the change.
    flushSidePanel: async (path) => frame.sidePanelFlusher.current?.(path),
  };
}
