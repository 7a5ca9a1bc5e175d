// The menu commands that layout operations carry out: showing a Folder's
// directory once it is made sure of, Rename of a Project's or a Folder's
// folder opening that one's Rename dialog, Folder moves, adding a plain
// folder to a Project, archiving documents that have a Resources folder, new
// and archived Folders, moving documents into Folders and Projects, and
// planning a document on the day asked in the Add to planner dialog.
import type { MenuActions } from "../../views/contextMenus";
import { foldersOf, projectsOf } from "./layoutRecords";
import type { FrameLayout } from "./frameLayout";
import { FolderDirectoryUnavailable } from "./folderDirectory";
import { platformWords } from "../../platform/platformWords";

export const FOLDER_NOT_SHOWN = `Couldn't open this folder in the ${platformWords.fileManager}.`;

type LayoutMenuCommands = Pick<
  MenuActions,
  | "rename" | "renameCollection" | "disconnectCollection" | "moveFolderToProject" | "addFolderToProject" | "archive"
  | "newCollection" | "archiveCollection" | "moveToFolder" | "moveFileToProject" | "addToNewFolder" | "reveal" | "revealCollection" | "planFile"
>;

const activeIds = (record: Record<string, unknown>): string[] =>
  Array.isArray(record.activeProjectIds) ? record.activeProjectIds.filter((id): id is string => typeof id === "string") : [];

export function layoutMenuActions(
  layout: FrameLayout,
  state: () => Record<string, unknown>,
  fallback: Pick<MenuActions, "rename" | "archive" | "reveal">,
): LayoutMenuCommands {
  const { operations } = layout;
  // A Folder's directory is made sure of first: its marker may have moved, or it may not exist yet.
  const revealFolder = async (folderId: string) => {
    const directory = await layout.ensureFolderDirectory(folderId).catch((error: unknown) => {
      if (error instanceof FolderDirectoryUnavailable) return null;
      throw error;
    });
    if (directory === null) return;
    await fallback.reveal(directory).catch((error: unknown) => {
      console.error("Showing a Folder's directory failed:", error);
      layout.runner.refuse(FOLDER_NOT_SHOWN);
    });
  };
  return {
    reveal: async (path) => {
      const folder = foldersOf(state()).find((f) => f.folderPath !== "" && f.folderPath === path);
      return folder ? revealFolder(folder.id) : fallback.reveal(path);
    },
    revealCollection: revealFolder,
    // A Project's or a Folder's folder carries its name and marker: only their own rename keeps them in step.
    rename: async (path) => {
      const project = projectsOf(state()).find((p) => p.folderPath !== "" && p.folderPath === path);
      if (project) return layout.renaming.update(() => ({ kind: "project", id: project.id, name: project.name }));
      const folder = foldersOf(state()).find((f) => f.folderPath !== "" && f.folderPath === path);
      if (folder) return layout.renaming.update(() => ({ kind: "folder", id: folder.id, name: folder.name }));
      return fallback.rename(path);
    },
    renameCollection: async (folderId) => {
      const folder = foldersOf(state()).find((f) => f.id === folderId);
      if (folder) layout.renaming.update(() => ({ kind: "folder", id: folder.id, name: folder.name }));
    },
    disconnectCollection: async (folderId) => void (await operations.disconnectFolder(folderId)),
    // The checked entry names where the Folder already is: choosing it moves nothing.
    moveFolderToProject: async (folderId, projectId) => {
      const folder = foldersOf(state()).find((f) => f.id === folderId);
      if (folder && (folder.projectId ?? null) === projectId) return;
      await operations.moveFolderToProject(folderId, projectId);
    },
    addFolderToProject: async (path, projectId) => void (await operations.addFolderToProject(path, projectId)),
    newCollection: async (projectId) => layout.askNewFolder(projectId ? [projectId] : null),
    archiveCollection: async (folderId) => void (await layout.lifecycle.archiveFolder(folderId)),
    moveToFolder: async (paths, _from, folderId) => layout.moves.move(paths, { kind: "folder", folderId }),
    moveFileToProject: async (path, projectId) => layout.moves.move([path], { kind: "project", projectId }),
    planFile: (path) => layout.addFileToPlanner(path),
    addToNewFolder: async (paths, name) => void (await layout.createFolder(name, { projectIds: activeIds(state()), parentName: "", firstDocuments: paths })),
    archive: async (paths) => {
      for (const path of paths) {
        if (!(await operations.hasResourceFolder(path))) {
          await fallback.archive([path]);
          continue;
        }
        if (!(await operations.archiveDocument(path))) return;
      }
    },
  };
}

