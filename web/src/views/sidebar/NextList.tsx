// Next: the hand-ordered list of what to work on (role listbox, several
// selectable), with a drop line where a dragged document would land.
import { basename } from "../../platform/paths";
import type { SidebarController, TreeDrag } from "../../stores/sidebar";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { NewFileRow, type NamingRow } from "./InlineNameField";
import { SelectableRows } from "./SelectableRows";
import { useDraggedPath } from "./useDraggedPath";
import { PLAIN_SECTIONS, SectionHeading, sectionClasses, type SectionLook } from "./SectionHeading";

export interface NextListProps {
  controller: SidebarController;
  /** A row dragged within the list lands at the drop line, like any dropped document. */
  drag: TreeDrag;
  paths: readonly string[];
  activeFile: string | null;
  /** The index a dragged document would land at, while one is over the list. */
  dropIndex: number | null;
  onRowContextMenu?: RowContextMenuHandler;
  /** The row naming a new document for the end of Next. */
  naming?: NamingRow | null;
  /** The heading's button: the File Manager, where documents are dragged from. */
  onOpenFileManager(): void;
  /** With icons, the heading shows only while the list is empty. */
  look?: SectionLook;
}

export const NEXT_EMPTY = "Drag files here or choose “Add to Next” from a file’s menu.";

export function NextList(props: NextListProps) {
  const { controller, paths } = props;
  const dragged = useDraggedPath(props.drag);
  const look = props.look ?? PLAIN_SECTIONS;
  return (
    <section className={sectionClasses("next", look)} aria-label="Next" data-next-drop="">
      {look.icons && paths.length > 0 ? null : (
        <div className="sidebar-list__head">
          <SectionHeading section="next" label="Next" look={look} suffix={paths.length > 0 ? ` · ${paths.length}` : null} />
          <button type="button" className="sidebar-list__head-button" aria-label="Open file manager" title="Open file manager" onClick={props.onOpenFileManager}>
            ▤
          </button>
        </div>
      )}
      {paths.length === 0 && !props.naming ? <p className="sidebar-empty">{NEXT_EMPTY}</p> : null}
      <SelectableRows
        label="Next files"
        rows="next"
        paths={paths}
        selection={controller.selection}
        activeFile={props.activeFile}
        dropIndex={props.dropIndex}
        dragged={dragged}
        click={(path, modifiers) => controller.clickNext(paths, path, modifiers)}
        press={(path, point) => props.drag.press(path, "file", point)}
        takeSwallowedClick={() => props.drag.takeSwallowedClick()}
        rowAttributes={(path) =>
          contextMenuProps({ kind: "file", path, name: basename(path), list: "next" }, (target, point) => {
            // The menu acts on the selection when the row is part of it, else on this row alone.
            controller.selectForMenu(path);
            props.onRowContextMenu?.(target, point);
          })
        }
      />
      {props.naming ? <NewFileRow naming={props.naming} /> : null}
    </section>
  );
}
