import type { Group, Project } from "../../../src/model/projectLayout";

export const project = (id: string, extra: Partial<Project> = {}): Project => ({ id, name: id.toUpperCase(), ...extra });
export const group = (id: string, extra: Partial<Group> = {}): Group => ({ id, name: id, filePaths: [], ...extra });
export const links = (l: { groupIds?: string[]; folderPaths?: string[]; filePaths?: string[] }) => ({
  groupIds: l.groupIds ?? [],
  folderPaths: l.folderPaths ?? [],
  filePaths: l.filePaths ?? [],
});
