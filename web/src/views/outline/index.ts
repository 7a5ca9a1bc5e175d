// The outline beside the editor, headings read from Markdown, and the dialogs tied to the current document.
export { OutlinePanel, headingIndent, type OutlinePanelProps } from "./OutlinePanel";
export { headingsOf, type EditorSection, type OutlineHeading, type PageMarker } from "./outlineModel";
export { markdownHeadings, type MarkdownHeading } from "./markdownHeadings";
export { ResourceDropDialog, type DropChoice, type ResourceDropDialogProps } from "./ResourceDropDialog";
export { FolderPrompt, type FolderPromptProps, type FolderPromptState } from "./FolderPrompt";
export { hasMarkdownFile, rememberFolderStarter, takeFolderStarter, type FolderStarter } from "./folderStarter";
