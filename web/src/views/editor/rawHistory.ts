// Edits the editor itself makes to the raw text (link inserts, clears, …), undone
// and redone ahead of the text area's own history.

export const RAW_HISTORY_LIMIT = 50;

interface RawEdit {
  before: string;
  after: string;
}

export class RawEditHistory {
  private done: RawEdit[] = [];
  private undone: RawEdit[] = [];

  record(before: string, after: string): void {
    this.done.push({ before, after });
    if (this.done.length > RAW_HISTORY_LIMIT) this.done.shift();
    this.undone = [];
  }

  /** The text to restore, or null when the current text is not the last edit's result. */
  undo(current: string): string | null {
    const last = this.done.at(-1);
    if (!last || last.after !== current) return null;
    this.undone.push(this.done.pop()!);
    return last.before;
  }

  redo(current: string): string | null {
    const last = this.undone.at(-1);
    if (!last || last.before !== current) return null;
    this.done.push(this.undone.pop()!);
    return last.after;
  }
}

/** `[text](<url>)` with the text's backslashes and brackets escaped. */
export function rawLinkMarkdown(text: string, url: string): string {
  return `[${text.replace(/[\\[\]]/g, "\\$&")}](<${url}>)`;
}
