// Notepad pages: the current page mirrors the notes; turning pages stores the
// text first and lets an empty page go when others remain.

export interface Notepad {
  notes: string;
  notepadPages?: string[];
  notepadCurrentPage?: number;
}

export function enablePages(pad: Notepad): Notepad {
  return { notes: pad.notes, notepadPages: [pad.notes], notepadCurrentPage: 0 };
}

/** Only the current notes stay. */
export function disablePages(pad: Notepad): Notepad {
  return { notes: pad.notes, notepadPages: [], notepadCurrentPage: 0 };
}

/** Moves by one page; "next" at the last page adds an empty page unless the current one is empty. */
export function turnPage(pad: Notepad, step: -1 | 1): Notepad {
  const pages = [...(pad.notepadPages && pad.notepadPages.length > 0 ? pad.notepadPages : [pad.notes])];
  const current = Math.max(0, Math.min(pad.notepadCurrentPage ?? 0, pages.length - 1));
  pages[current] = pad.notes;
  let target = current + step;
  if (target < 0) return pad;
  if (target >= pages.length) {
    if (pad.notes.trim() === "") return pad;
    pages.push("");
  }
  if (pages[current]!.trim() === "" && pages.length > 1) {
    pages.splice(current, 1);
    if (target > current) target -= 1;
  }
  return { notes: pages[target]!, notepadPages: pages, notepadCurrentPage: target };
}
