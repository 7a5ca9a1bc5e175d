// A row or card in its folder's colour: a 3-pixel left border, and a tint
// (alpha 20) unless it is the active file, whose own highlight shows instead.
import type { CSSProperties } from "react";

export function folderTint(color: string, active: boolean): CSSProperties | undefined {
  if (color === "") return undefined;
  return active ? { borderLeft: `3px solid ${color}` } : { borderLeft: `3px solid ${color}`, background: `${color}20` };
}
