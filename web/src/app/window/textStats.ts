// The counts shown by the statistics button when there are no Projects.
import { useEffect, useRef, useState } from "react";
import { textChange } from "../../model/documents";

export type TextCounts = { words: number; characters: number };
export type Statistic = "words" | "characters" | "minutes";

export const TEXT_COUNT_DELAY_MS = 120;
const WORDS_PER_MINUTE = 200;

// The characters `\s` and `trim` take for white space.
function isSpace(code: number): boolean {
  return (
    code === 0x20 || (code >= 0x09 && code <= 0x0d) || code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff
  );
}

interface Tally {
  index: number;
  words: number;
  inWord: boolean;
}

/** Counts the words of `text` from the tally's index up to `end`. */
function tally(text: string, at: Tally, end: number): void {
  for (; at.index < end; at.index++) {
    const space = isSpace(text.charCodeAt(at.index));
    if (!space && !at.inWord) at.words++;
    at.inWord = !space;
  }
}

/** Words are runs of characters other than white space. */
export function countText(text: string): TextCounts {
  const at = { index: 0, words: 0, inWord: false };
  tally(text, at, text.length);
  return { words: at.words, characters: text.length };
}

// A long text is counted a slice per task, so a key press never waits for the whole count.
const SLICE_CHARS = 1 << 18;

function wordsIn(text: string, from: number, to: number): number {
  const at = { index: from, words: 0, inWord: false };
  tally(text, at, to);
  return at.words;
}

/**
 * The words of `after`, from the `words` of `before` and the stretch where
 * the two differ, widened to the words it touches; null when that is too
 * long to count at once.
 */
export function countAfterChange(before: string, words: number, after: string): number | null {
  const { from, to, insert } = textChange(before, after);
  if (insert.length > SLICE_CHARS) return null;
  let start = from;
  while (start > 0 && !isSpace(before.charCodeAt(start - 1))) start--;
  let end = to;
  while (end < before.length && !isSpace(before.charCodeAt(end))) end++;
  if (end - start > SLICE_CHARS) return null;
  return words - wordsIn(before, start, end) + wordsIn(after, start, from + insert.length + (end - to));
}

interface Counted {
  text: string;
  counts: TextCounts;
}

/**
 * `countText` after `delay` ms: from the last count when only a short
 * stretch changed since, else a slice per task. The returned function stops it.
 */
function countLater(text: string, delay: number, last: Counted | null, done: (counted: Counted) => void): () => void {
  const at = { index: 0, words: 0, inWord: false };
  const finish = (words: number) => done({ text, counts: { words, characters: text.length } });
  const step = () => {
    tally(text, at, Math.min(text.length, at.index + SLICE_CHARS));
    if (at.index < text.length) timer = setTimeout(step, 0);
    else finish(at.words);
  };
  let timer = setTimeout(() => {
    const words = last ? countAfterChange(last.text, last.counts.words, text) : null;
    if (words === null) step();
    else finish(words);
  }, delay);
  return () => clearTimeout(timer);
}

export function statisticLabel(statistic: Statistic, { words, characters }: TextCounts): string {
  if (statistic === "characters") return `${characters} chars`;
  if (statistic === "minutes") return `${Math.max(1, Math.ceil(words / WORDS_PER_MINUTE))} min read`;
  return `${words} words`;
}

/** The counts of `text`, settled a short while after it last changed. */
/** A text that changes: its current value, and a way to hear that it may have changed. */
export interface TextSource {
  read(): string;
  subscribe(listener: () => void): () => void;
  /** The same value for as long as the text is unchanged, where the source can tell (it may change with the text unchanged). */
  version?(): unknown;
}

/**
 * The counts of the source's text, counted again a moment after it last
 * changed. The text itself is no state of the caller's: a key press re-renders
 * it only when the counts come out different.
 */
export function useTextCounts(source: TextSource): TextCounts {
  const [counts, setCounts] = useState(() => countText(source.read()));
  const shown = useRef(counts);
  useEffect(() => {
    // The last text counted to its end, from which the next count may go on.
    let last: Counted | null = null;
    const settle = (counted: Counted) => {
      last = counted;
      const next = counted.counts;
      if (shown.current.words === next.words && shown.current.characters === next.characters) return;
      shown.current = next;
      setCounts(next);
    };
    let text = source.read();
    let stop = countLater(text, TEXT_COUNT_DELAY_MS, last, settle);
    const unsubscribe = source.subscribe(() => {
      if (source.read() === text) return;
      text = source.read();
      stop();
      stop = countLater(text, TEXT_COUNT_DELAY_MS, last, settle);
    });
    return () => {
      unsubscribe();
      stop();
    };
  }, [source]);
  return counts;
}
