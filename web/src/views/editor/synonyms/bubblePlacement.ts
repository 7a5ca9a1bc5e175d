// Where the synonym bubble sits: centred on the selection inside the editor,
// above it when it fits, else below, else on the roomier side.
export const BUBBLE_MIN_WIDTH = 120;
export const BUBBLE_MAX_WIDTH = 320;
export const BUBBLE_MAX_HEIGHT = 180;
export const BUBBLE_MIN_HEIGHT = 40;
const INSET = 12;
const GAP = 8;

export type Box = { left: number; top: number; right: number; bottom: number };
export type BubblePlace = { left: number; top: number; width: number; maxHeight: number };

export function bubblePlacement(editor: Box, selection: Box, contentHeight: number): BubblePlace {
  const editorWidth = editor.right - editor.left;
  const width = Math.min(BUBBLE_MAX_WIDTH, Math.max(BUBBLE_MIN_WIDTH, editorWidth - 2 * INSET));
  const centred = (selection.left + selection.right) / 2 - width / 2;
  const left = Math.max(editor.left + INSET, Math.min(centred, editor.right - INSET - width));
  const height = Math.min(contentHeight, BUBBLE_MAX_HEIGHT);
  const above = selection.top - GAP - editor.top;
  const below = editor.bottom - selection.bottom - GAP;
  if (height <= above) return { left, top: selection.top - GAP - height, width, maxHeight: height };
  if (height <= below) return { left, top: selection.bottom + GAP, width, maxHeight: height };
  const room = Math.max(BUBBLE_MIN_HEIGHT, Math.max(above, below));
  return above >= below
    ? { left, top: selection.top - GAP - room, width, maxHeight: room }
    : { left, top: selection.bottom + GAP, width, maxHeight: room };
}
