// The documents the saved state points at, loaded after start-up so lists
// can show their data: each once, never the open document or a locked file.
import type { FrameData } from "./applyLoadedState";

const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const text = (value: unknown): string[] => (typeof value === "string" && value.startsWith("/") ? [value] : []);
const pathOf = (value: unknown): string[] => text((value as { filePath?: unknown } | null)?.filePath);

export function referencedFiles(data: FrameData, activeFile: string | null): string[] {
  const paths: string[] = [
    ...asList(data.nextFiles).flatMap(text),
    ...asList(data.fileGroups).flatMap((group) => asList((group as { filePaths?: unknown }).filePaths).flatMap(text)),
    ...asList(data.plannerAssignments).flatMap((day) => {
      const d = day as { filePaths?: unknown; plannerTasks?: unknown };
      return [...asList(d.filePaths).flatMap(text), ...asList(d.plannerTasks).flatMap(pathOf)];
    }),
    ...asList(data.boards).flatMap((board) =>
      asList((board as { columns?: unknown }).columns).flatMap((column) => {
        const c = column as { filePaths?: unknown; taskRefs?: unknown; cardOrder?: unknown };
        return [...asList(c.filePaths).flatMap(text), ...asList(c.taskRefs).flatMap(pathOf), ...asList(c.cardOrder).flatMap(pathOf)];
      }),
    ),
    ...asList(data.pinnedTasks).flatMap(pathOf),
    ...asList(data.pinnedNotes).flatMap(pathOf),
    ...asList(data.pinnedResources).flatMap(pathOf),
    ...asList(data.socialsFilePaths).flatMap(text),
    ...asList(data.rolloverPlannerFiles).flatMap(pathOf),
  ];
  return [...new Set(paths)].filter((path) => path !== activeFile && !path.toLowerCase().endsWith(".mdlock"));
}
