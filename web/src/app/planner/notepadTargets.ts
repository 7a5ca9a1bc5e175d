// Where the planner notepad's selected text goes in the active document: its
// tasks or notes (the side panel's own changes), or the end of its text.
import type { DocumentMetadata } from "../../model/documents";
import type { ItemsPatch } from "../../views/sidePanel/itemChanges";
import type { FrameController } from "../frameController";

type Frame = Pick<FrameController, "documents">;

/** The task sections the notepad asks about: only while the document sorts its tasks into sections. */
export function activeTaskSections(meta: Partial<DocumentMetadata> | undefined): { id: string; name: string }[] | null {
  if (!meta?.sectionsEnabled || !Array.isArray(meta.taskSections) || meta.taskSections.length === 0) return null;
  return meta.taskSections.map((section) => ({ id: section.id, name: section.name }));
}

export function changeActiveItems(frame: Frame, change: (meta: DocumentMetadata) => ItemsPatch | null): void {
  const path = frame.documents.state.get().activeFile;
  const meta = path === null ? undefined : frame.documents.state.get().fileDataMap[path];
  const patch = meta && change(meta as DocumentMetadata);
  if (path !== null && patch) frame.documents.updateFileData(path, patch);
}

/** The text as a paragraph of its own after the document's last line. */
export function appendedText(content: string, text: string): string {
  const body = text.trim();
  if (body === "") return content;
  if (content.trim() === "") return `${body}\n`;
  return `${content.replace(/\n*$/, "")}\n\n${body}\n`;
}

export function appendToActiveDocument(frame: Frame, text: string): void {
  const state = frame.documents.state.get();
  if (state.activeFile === null) return;
  const next = appendedText(state.content, text);
  if (next !== state.content) frame.documents.handleContentChange(next);
}
