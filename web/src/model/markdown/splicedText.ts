// A long text as a base text changed in one place: the base's start, a short
// middle and the base's end. A text made of other strings is copied whole by
// the engine the first time a part of it is taken (or it is compared with
// itself); taking parts of this text takes them of the base, copied once, and
// of the short middle, so a long document's text after each key press is
// never copied whole on the key's path.

// A middle grown longer than this (edits far apart) is folded into a new base,
// copied whole once at its first part taken.
export const MIDDLE_MAX = 64 * 1024;

export class SplicedText {
  /** The whole text, made once: the base's parts and the middle put together without copying them. */
  readonly text: string;

  private constructor(
    private readonly base: string,
    private readonly head: number,
    private readonly middle: string,
    private readonly tail: number,
  ) {
    this.text = middle === "" && head === tail ? base : base.slice(0, head) + middle + base.slice(tail);
  }

  static of(text: string): SplicedText {
    return new SplicedText(text, 0, "", 0);
  }

  get length(): number {
    return this.head + this.middle.length + this.base.length - this.tail;
  }

  /** Like `text.slice(from, to)` for 0 ≤ from ≤ to ≤ length. */
  slice(from: number, to: number): string {
    const middleEnd = this.head + this.middle.length;
    let out = "";
    if (from < this.head) out += this.base.slice(from, Math.min(to, this.head));
    if (to > this.head && from < middleEnd) out += this.middle.slice(Math.max(from - this.head, 0), Math.min(to, middleEnd) - this.head);
    if (to > middleEnd) out += this.base.slice(this.tail + Math.max(from - middleEnd, 0), this.tail + to - middleEnd);
    return out;
  }

  /** This text with `[from, to)` replaced by `insert`. */
  splice(from: number, to: number, insert: string): SplicedText {
    // The base unchanged: its change starts where this one does.
    if (this.middle === "" && this.head === this.tail) return new SplicedText(this.base, from, insert, to);
    const middleEnd = this.head + this.middle.length;
    const head = Math.min(from, this.head);
    const end = Math.max(to, middleEnd);
    const middle = this.slice(head, from) + insert + this.slice(to, end);
    if (middle.length > MIDDLE_MAX) return SplicedText.of(this.slice(0, from) + insert + this.slice(to, this.length));
    return new SplicedText(this.base, head, middle, this.tail + end - middleEnd);
  }
}
