// The one stretch where a text differs from the text it was made from, so a
// save of a long document can send only that stretch. Offsets are UTF-16
// code units, never between the two halves of a pair.

/** `base` with its stretch [from, to) replaced by `insert` is the new text. */
export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

// Long stretches are compared a chunk at a time: an equality of two
// substrings runs in the engine's own code, a character loop does not.
const CHUNK = 4096;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

export function textChange(base: string, text: string): TextChange {
  const shorter = Math.min(base.length, text.length);
  let start = 0;
  while (start + CHUNK <= shorter && base.substring(start, start + CHUNK) === text.substring(start, start + CHUNK)) start += CHUNK;
  while (start < shorter && base.charCodeAt(start) === text.charCodeAt(start)) start++;
  // The common end never reaches into the common start.
  const most = shorter - start;
  let end = 0;
  while (end + CHUNK <= most && base.substring(base.length - end - CHUNK, base.length - end) === text.substring(text.length - end - CHUNK, text.length - end)) end += CHUNK;
  while (end < most && base.charCodeAt(base.length - 1 - end) === text.charCodeAt(text.length - 1 - end)) end++;
  if (start > 0 && isHighSurrogate(base.charCodeAt(start - 1))) start--;
  if (end > 0 && isLowSurrogate(base.charCodeAt(base.length - end))) end--;
  return { from: start, to: base.length - end, insert: text.slice(start, text.length - end) };
}
