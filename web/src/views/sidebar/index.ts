// The left sidebar view.
export { Sidebar, type SidebarProps } from "./Sidebar";
export type { RowContextMenuHandler, RowTarget } from "./rowContextMenu";
export { SectionRows } from "./FoldersSettings";
