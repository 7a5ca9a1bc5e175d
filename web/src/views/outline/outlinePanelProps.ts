// What the outline column is given; its page list shares the same props.
import type { EditorSection, OutlineHeading, PageMarker } from "./outlineModel";

export type OutlinePanelProps = {
  headings: readonly OutlineHeading[];
  markers: readonly PageMarker[];
  editorSections: readonly EditorSection[];
  /** The page shown, or null for all pages. */
  activeSectionId: string | null;
  pagesEnabled: boolean;
  onScrollToPos: (pos: number) => void;
  onSelectSection: (id: string | null) => void;
  onAddSection: (name: string) => void;
  onRenameSection: (id: string, name: string) => void;
  onDeleteSection: (id: string) => void;
  onReorderSections: (pages: EditorSection[]) => void;
  onMoveUnpagedBundle: (bundleId: string, pageId: string, pos: number) => void;
  onClose: () => void;
};
