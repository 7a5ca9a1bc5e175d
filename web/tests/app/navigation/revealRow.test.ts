import { afterEach, describe, expect, it, vi } from "vitest";
import { REVEAL_FRAMES, revealFolderRow } from "../../../src/app/navigation";

describe("bringing a followed document's Folder row into view", () => {
  afterEach(() => void (document.body.innerHTML = ""));

  function frames() {
    const queue: (() => void)[] = [];
    return { frame: (run: () => void) => void queue.push(run), step: () => queue.shift()?.(), pending: () => queue.length };
  }

  it("keeps looking on each frame until the row is drawn, then scrolls it into view", () => {
    const { frame, step } = frames();
    revealFolderRow("/w/a.md", frame);
    step();
    step();
    document.body.innerHTML = '<div class="folder-file-item" data-drag-path="/w/b.md"></div><div class="folder-file-item" data-drag-path="/w/a.md"></div>';
    const row = document.querySelector<HTMLElement>('[data-drag-path="/w/a.md"]')!;
    row.scrollIntoView = vi.fn();
    step();
    expect(row.scrollIntoView).toHaveBeenCalledWith({ block: "nearest" });
  });

  it(`gives up after ${REVEAL_FRAMES} frames`, () => {
    const { frame, step, pending } = frames();
    revealFolderRow("/w/a.md", frame);
    let looked = 0;
    while (pending() > 0) {
      step();
      looked += 1;
    }
    expect(looked).toBe(REVEAL_FRAMES);
  });
});
