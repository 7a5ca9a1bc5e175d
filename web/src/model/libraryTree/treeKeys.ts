// What a key does in the tree, given the visible rows and the focused one.
import type { TreeRow } from "./visibleRows";

export type TreeKeyAction =
  | { kind: "focus"; index: number }
  | { kind: "expand"; path: string }
  | { kind: "collapse"; path: string }
  | { kind: "activate"; index: number }
  | { kind: "none" };

const NONE: TreeKeyAction = { kind: "none" };

export function treeKeyAction(rows: readonly TreeRow[], focused: number, key: string): TreeKeyAction {
  if (rows.length === 0) return NONE;
  // Without a focused row the first key lands on the first row.
  if (focused < 0 || focused >= rows.length) return ["ArrowDown", "ArrowUp", "Home", "End"].includes(key) ? { kind: "focus", index: key === "End" || key === "ArrowUp" ? rows.length - 1 : 0 } : NONE;
  const row = rows[focused];
  const folder = row.node.type === "folder";
  const open = folder && row.node.expanded === true;
  switch (key) {
    case "ArrowDown":
      return { kind: "focus", index: Math.min(focused + 1, rows.length - 1) };
    case "ArrowUp":
      return { kind: "focus", index: Math.max(focused - 1, 0) };
    case "Home":
      return { kind: "focus", index: 0 };
    case "End":
      return { kind: "focus", index: rows.length - 1 };
    case "ArrowRight":
      if (!folder) return NONE;
      if (!open) return { kind: "expand", path: row.node.path };
      return rows[focused + 1]?.parent === focused ? { kind: "focus", index: focused + 1 } : NONE;
    case "ArrowLeft":
      if (open) return { kind: "collapse", path: row.node.path };
      return row.parent >= 0 ? { kind: "focus", index: row.parent } : NONE;
    case "Enter":
    case " ":
      return { kind: "activate", index: focused };
    default:
      return NONE;
  }
}
