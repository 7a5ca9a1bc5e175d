// Recent: ten at most, five until "Show N more"; while the pointer rests on
// the list, or the arrow keys walk through it, its rows stay where they are.
import { useRef, useState } from "react";
import { foldRecent, holdOrder } from "../../model/sidebarLists";
import type { TreeDrag } from "../../stores/sidebar";
import { DocumentList } from "./DocumentList";
import { NewFileRow, type NamingRow } from "./InlineNameField";
import type { RowContextMenuHandler } from "./rowContextMenu";
import type { SectionLook } from "./SectionHeading";

export interface RecentListProps {
  listed: readonly string[];
  activeFile: string | null;
  onOpen(path: string): void;
  onRowContextMenu?: RowContextMenuHandler;
  drag?: TreeDrag;
  /** The row naming a new document, above the list. */
  naming?: NamingRow | null;
  /** The arrow keys are walking through the rows. */
  keysWalking?: boolean;
  look?: SectionLook;
}

export function RecentList(props: RecentListProps) {
  const [expanded, setExpanded] = useState(false);
  const held = useRef<string[] | null>(null);
  const pointer = useRef(false);
  if (!pointer.current && props.keysWalking !== true) held.current = null;
  else if (held.current === null) held.current = [...props.listed];
  const ordered = held.current === null ? [...props.listed] : holdOrder(held.current, props.listed);
  if (held.current !== null) held.current = ordered;
  const fold = foldRecent(ordered, expanded);
  return (
    <DocumentList
      list="recent"
      heading="Recent"
      look={props.look}
      paths={fold.shown}
      activeFile={props.activeFile}
      onOpen={props.onOpen}
      onRowContextMenu={props.onRowContextMenu}
      drag={props.drag}
      emptyText={props.naming ? "" : "Files you open show up here."}
      header={props.naming ? <NewFileRow naming={props.naming} /> : null}
      onPointerEnter={() => {
        pointer.current = true;
        held.current = ordered;
      }}
      onPointerLeave={() => {
        pointer.current = false;
        if (props.keysWalking !== true) held.current = null;
      }}
      footer={
        fold.toggle ? (
          <button type="button" className="sidebar-list__more" onClick={() => setExpanded((on) => !on)}>
            {fold.toggle}
          </button>
        ) : null
      }
    />
  );
}
