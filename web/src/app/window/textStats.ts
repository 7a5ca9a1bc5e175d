// The counts shown by the statistics button when there are no Projects.
import { useEffect, useState } from "react";

export type TextCounts = { words: number; characters: number };
export type Statistic = "words" | "characters" | "minutes";

export const TEXT_COUNT_DELAY_MS = 120;
const WORDS_PER_MINUTE = 200;

export function countText(text: string): TextCounts {
  const trimmed = text.trim();
  return { words: trimmed === "" ? 0 : trimmed.split(/\s+/).length, characters: text.length };
}

export function statisticLabel(statistic: Statistic, { words, characters }: TextCounts): string {
  if (statistic === "characters") return `${characters} chars`;
  if (statistic === "minutes") return `${Math.max(1, Math.ceil(words / WORDS_PER_MINUTE))} min read`;
  return `${words} words`;
}

/** The counts of `text`, settled a short while after it last changed. */
export function useTextCounts(text: string): TextCounts {
  const [counts, setCounts] = useState(() => countText(text));
  useEffect(() => {
    const timer = setTimeout(() => setCounts(countText(text)), TEXT_COUNT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);
  return counts;
}
