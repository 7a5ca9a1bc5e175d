// Which selections can be looked up, and how a chosen word takes the case of
// the text it replaces.
export const MAX_PHRASE_CHARACTERS = 80;

export type SynonymPhrase = { phrase: string; words: 1 | 2 };

const EDGE = /^[^\p{L}\p{N}'’-]+|[^\p{L}\p{N}'’-]+$/gu;
const WORD = /^[\p{L}\p{N}][\p{L}\p{N}'’-]*$/u;

/** The phrase a selection offers: one or two words, no line break, at most 80 characters. */
export function synonymPhrase(selected: string): SynonymPhrase | null {
  if (/[\n\r]/.test(selected)) return null;
  const spaced = selected.replace(/\s+/g, " ").trim();
  if (!spaced || [...spaced].length > MAX_PHRASE_CHARACTERS) return null;
  const phrase = spaced.replace(EDGE, "");
  if (!phrase) return null;
  const words = phrase.split(" ");
  if (words.length > 2 || !words.every((word) => WORD.test(word))) return null;
  return { phrase, words: words.length as 1 | 2 };
}

/** The chosen word in upper case, with a raised first letter, or unchanged, after the selected text. */
export function matchCase(selected: string, word: string): string {
  const letters = selected.replace(/[^\p{L}]/gu, "");
  if (letters && letters === letters.toUpperCase() && letters !== letters.toLowerCase()) return word.toUpperCase();
  const first = selected.trim().charAt(0);
  if (first && first === first.toUpperCase() && first !== first.toLowerCase()) return word.charAt(0).toUpperCase() + word.slice(1);
  return word;
}
