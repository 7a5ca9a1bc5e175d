// How tall a block without a live editor is drawn, so that a long stack keeps
// its scroll length while only the blocks near the view hold editors. A block
// keeps the height it was last drawn at: one that changed height each time it
// mounted or unmounted moved the text under the reader, and at the end of the
// stack the moves fed each other for as long as the view stayed there.
export const LIVE_MARGIN_PX = 800;
export const RECENT_BLOCKS = 4;
export const MAX_REMEMBERED_HEIGHTS = 2_000;
export const UNKNOWN_BODY_HEIGHT = 320;
const MAX_ESTIMATE = 20_000;
const MIN_PLACEHOLDER = 48;

/** 96 px plus 27 px per line of up to 90 characters, at most 20,000; 320 without a body. */
export function estimateBodyHeight(body: string | undefined): number {
  if (body === undefined) return UNKNOWN_BODY_HEIGHT;
  let lines = 0;
  for (const line of body.split("\n")) lines += Math.max(1, Math.ceil(line.length / 90));
  return Math.min(MAX_ESTIMATE, 96 + 27 * lines);
}

/** The whole block's height, header included: the one it was last drawn at, else the estimate. */
export function placeholderHeight(remembered: number | undefined, body: string | undefined): number {
  return Math.max(MIN_PLACEHOLDER, remembered ?? estimateBodyHeight(body));
}

/** Last drawn heights of blocks by path, the most recent kept. */
export class RememberedHeights {
  private readonly heights = new Map<string, number>();

  constructor(private readonly limit = MAX_REMEMBERED_HEIGHTS) {}

  get(path: string): number | undefined {
    return this.heights.get(path);
  }

  set(path: string, height: number): void {
    this.heights.delete(path);
    this.heights.set(path, height);
    if (this.heights.size > this.limit) this.heights.delete(this.heights.keys().next().value!);
  }

  get size(): number {
    return this.heights.size;
  }
}

/** One memory for the whole page: a stack shown again keeps its heights. */
export const rememberedHeights = new RememberedHeights();

/** The most recent blocks first, at most four. */
export function touchRecent(recent: readonly string[], path: string): string[] {
  return [path, ...recent.filter((other) => other !== path)].slice(0, RECENT_BLOCKS);
}
