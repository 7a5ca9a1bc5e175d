// A small deterministic generator (mulberry32), so a failing random case
// replays exactly from its seed.
export function seededRandom(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * `text` with a random stretch of up to `reach` characters replaced by up to
 * three of `pieces`, as typing, deleting and pasting change a text.
 */
export function randomTextEdit(rand: () => number, text: string, pieces: readonly string[], reach = 6): string {
  const from = Math.floor(rand() * (text.length + 1));
  const to = Math.min(text.length, from + (rand() < 0.5 ? 0 : Math.floor(rand() * reach)));
  let insert = "";
  for (let count = Math.floor(rand() * 4); count > 0; count--) insert += pieces[Math.floor(rand() * pieces.length)]!;
  return text.slice(0, from) + insert + text.slice(to);
}
