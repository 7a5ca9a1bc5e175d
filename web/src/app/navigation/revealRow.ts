// A row may be drawn a few frames after what holds it opens: it is looked for
// on each animation frame, for at most 30.
export const REVEAL_FRAMES = 30;

export type NextFrame = (run: () => void) => void;
const animationFrame: NextFrame = (run) => void requestAnimationFrame(run);

/** Scrolls into view the first element of `selector` that `matches`, once it is drawn. */
export function revealRow(selector: string, matches: (row: HTMLElement) => boolean, frame: NextFrame = animationFrame, root: ParentNode = document): void {
  let tries = 0;
  const look = () => {
    const row = [...root.querySelectorAll<HTMLElement>(selector)].find(matches);
    if (row) row.scrollIntoView?.({ block: "nearest" });
    else if (++tries < REVEAL_FRAMES) frame(look);
  };
  frame(look);
}

/** A followed document's row in its Folder. */
export function revealFolderRow(path: string, frame: NextFrame = animationFrame, root: ParentNode = document): void {
  revealRow(".folder-file-item[data-drag-path]", (item) => item.dataset.dragPath === path, frame, root);
}
