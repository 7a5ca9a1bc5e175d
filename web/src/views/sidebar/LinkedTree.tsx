// The tree's "Linked" section: folders and documents that the tab's Projects
// link to from elsewhere, each with its link marker and source Project.
import { useState } from "react";
import type { FileTreeNode } from "../../model/appState";
import type { LinkedTreeItem } from "../../model/sidebarLists";
import { rowIndent } from "../../model/libraryTree";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";

const DOCUMENT = /\.(md|markdown|mdlock)$/i;

export interface LinkedTreeProps {
  items: readonly LinkedTreeItem[];
  activeFile: string | null;
  onOpen(path: string): void;
  onRowContextMenu?: RowContextMenuHandler;
}

export function LinkedTree(props: LinkedTreeProps) {
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set());
  if (props.items.length === 0) return null;
  const toggle = (path: string) =>
    setOpen((current) => {
      const next = new Set(current);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  const row = (node: FileTreeNode, depth: number, source: string | null): React.ReactNode => {
    const folder = node.type === "folder";
    if (!folder && !DOCUMENT.test(node.path)) return null;
    const expanded = folder && (node.expanded === true || open.has(node.path));
    return (
      <li key={node.path}>
        <button
          type="button"
          className={`tree-node tree-node--linked${node.path === props.activeFile ? " tree-node--active" : ""}`}
          style={{ paddingLeft: rowIndent(depth) }}
          data-linked-path={node.path}
          data-drag-path={folder ? undefined : node.path}
          aria-expanded={folder ? expanded : undefined}
          title={node.path}
          onClick={() => (folder ? toggle(node.path) : props.onOpen(node.path))}
          {...contextMenuProps({ kind: node.type, path: node.path, name: node.name, list: "tree" }, props.onRowContextMenu)}
        >
          <span className="tree-node__icon" aria-hidden="true">{folder ? (expanded ? "▾" : "▸") : "·"}</span>
          {source !== null ? <span className="tree-node__link" aria-hidden="true">⛓</span> : null}
          <span className="tree-node__name">{node.name}</span>
          {source !== null ? <span className="tree-node__source" title={`Source: ${source}`}>{source}</span> : null}
        </button>
        {expanded && node.children ? <ul>{node.children.map((child) => row(child, depth + 1, null))}</ul> : null}
      </li>
    );
  };
  return (
    <section className="sidebar-linked-tree" aria-label="Linked">
      <h3 className="sidebar-list__heading">Linked</h3>
      <ul>{props.items.map(({ node, source }) => row(node, 0, source))}</ul>
    </section>
  );
}
