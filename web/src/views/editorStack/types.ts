import type { DocumentStore } from "../../stores/documentStore";
import type { MarkdownEditorHandle } from "../editor";
import type { TableWidthEntry } from "../editor/tables/tableWidths";

/** What the stack uses of the document store. */
export type StackRepository = Pick<DocumentStore, "findIdByPath" | "getBodyByPath" | "getState" | "retain" | "subscribe" | "load">;

export interface EditorStackActions {
  /** Resolves to the document's id in the store. */
  loadDocument(path: string): Promise<string>;
  onLoadError(path: string, error: unknown): void;
  onBodyChange(path: string, body: string): void;
  onTableWidthsChange(path: string, widths: TableWidthEntry[]): void;
  onResolveConflict(path: string): void;
  onOpenInFileView(path: string): void;
  onHideFile(path: string): void;
  onActiveHandle(handle: MarkdownEditorHandle | null, path: string | null): void;
  onFocusBlock(path: string): void;
  onCloseOutline(): void;
}

export interface StackEditorSettings {
  rawMode: boolean;
  markdownColors: boolean;
  colorMode: "dark" | "light";
  pageMode: boolean;
  synonymsEnabled: boolean;
  readOnly: boolean;
}

export interface EditorStackViewProps extends StackEditorSettings {
  scopeKey: string;
  paths: readonly string[];
  activePath: string | null;
  /** The active path was set by the user focusing a block. */
  activeFollowed: boolean;
  overviewPaths: readonly string[];
  repository: StackRepository;
  actions: EditorStackActions;
  tableColumnWidths: Readonly<Record<string, unknown>>;
  outlineOpen: boolean;
  grid: boolean;
  gridColumns: number;
}
