// Where a dragged tab lands and how far the others step aside.
export type TabBox = { left: number; width: number };

export type TabDragLayout = {
  /** The dragged tab's offset, held inside the strip. */
  offset: number;
  index: number;
  /** Offsets of every tab (the dragged one included). */
  shifts: number[];
};

export function tabDragLayout(tabs: readonly TabBox[], dragged: number, dx: number, strip: { left: number; right: number }): TabDragLayout {
  const box = tabs[dragged]!;
  const offset = Math.max(strip.left - box.left, Math.min(dx, strip.right - box.left - box.width));
  const centre = box.left + box.width / 2 + offset;
  const centreOf = (tab: TabBox) => tab.left + tab.width / 2;
  let index = dragged;
  for (let at = dragged + 1; at < tabs.length && centre >= centreOf(tabs[at]!); at += 1) index = at;
  if (index === dragged) for (let at = dragged - 1; at >= 0 && centre <= centreOf(tabs[at]!); at -= 1) index = at;
  const gap = tabs.length > 1 ? Math.max(0, tabs[1]!.left - (tabs[0]!.left + tabs[0]!.width)) : 0;
  const step = box.width + gap;
  const shifts = tabs.map((_, at) => {
    if (at === dragged) return offset;
    if (at > dragged && at <= index) return -step;
    if (at < dragged && at >= index) return step;
    return 0;
  });
  return { offset, index, shifts };
}

/** The dragged tab's offset once it sits in slot `index`. */
export function slotOffset(tabs: readonly TabBox[], dragged: number, index: number): number {
  if (index === dragged) return 0;
  const gap = tabs.length > 1 ? Math.max(0, tabs[1]!.left - (tabs[0]!.left + tabs[0]!.width)) : 0;
  const [from, to] = index > dragged ? [dragged + 1, index] : [index, dragged - 1];
  let distance = 0;
  for (let at = from; at <= to; at += 1) distance += tabs[at]!.width + gap;
  return index > dragged ? distance : -distance;
}
