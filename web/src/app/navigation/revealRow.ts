// A followed document's Folder row may be drawn a few frames after its Folder
// opens: the row is looked for on each animation frame, for at most 30.
export const REVEAL_FRAMES = 30;

export function revealFolderRow(path: string, frame: (run: () => void) => void = (run) => void requestAnimationFrame(run), root: ParentNode = document): void {
  let tries = 0;
  const look = () => {
    const row = [...root.querySelectorAll<HTMLElement>(".folder-file-item[data-drag-path]")].find((item) => item.dataset.dragPath === path);
    if (row) row.scrollIntoView?.({ block: "nearest" });
    else if (++tries < REVEAL_FRAMES) frame(look);
  };
  frame(look);
}
