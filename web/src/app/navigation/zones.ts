// Keyboard zones: the sidebar, the centre and the right panel, which Tab and
// Shift+Tab move between, and the sidebar's document rows that the arrow keys
// step through while the sidebar is the zone.
export type KeyboardZone = "left" | "planner" | "right";
/** A zone as Tab reaches it: the centre is the editor in the editor mode. */
export type ZoneStop = "left" | "editor" | "planner" | "right";

export interface ZoneLayout {
  leftShown: boolean;
  rightShown: boolean;
  focusMode: boolean;
  editorMode: boolean;
}

/** How long a zone that was just entered shows its pulse. */
export const ZONE_PULSE_MS = 400;

export function zoneStops(layout: ZoneLayout): ZoneStop[] {
  const sides = !layout.focusMode;
  return [
    ...(sides && layout.leftShown ? (["left"] as const) : []),
    layout.editorMode ? "editor" : "planner",
    ...(sides && layout.rightShown ? (["right"] as const) : []),
  ];
}

/** The zone before or after the current one, wrapping; a current zone no longer shown counts as the centre. */
export function steppedZone(stops: readonly ZoneStop[], current: ZoneStop, step: -1 | 1): ZoneStop {
  const centre = stops.find((stop) => stop === "editor" || stop === "planner")!;
  const at = stops.indexOf(stops.includes(current) ? current : centre);
  return stops[(at + step + stops.length) % stops.length]!;
}

const DOCUMENT = /\.(md|markdown|mdlock)$/i;

/** The sidebar's document rows in page order, each path once. */
export function sidebarRowPaths(rows: Iterable<Element>): string[] {
  const paths: string[] = [];
  for (const row of rows) {
    const path = row.getAttribute("data-drag-path");
    if (path && DOCUMENT.test(path) && !paths.includes(path)) paths.push(path);
  }
  return paths;
}

/** The row before or after the current document, without wrapping; from outside the rows, the first or the last. */
export function steppedRow(paths: readonly string[], current: string | null, step: -1 | 1): string | null {
  const at = current === null ? -1 : paths.indexOf(current);
  if (at < 0) return (step === 1 ? paths[0] : paths.at(-1)) ?? null;
  return paths[at + step] ?? null;
}

/** The right panel's tab before or after the current one, wrapping; the panel draws only its own areas. */
export function steppedRightTab(order: readonly string[], current: unknown, step: -1 | 1): string | null {
  const tabs: string[] = order.filter((tab) => tab === "notes" || tab === "tasks" || tab === "resources");
  if (tabs.length === 0) return null;
  const at = tabs.indexOf(String(current));
  return tabs[((at < 0 ? 0 : at + step) + tabs.length) % tabs.length]!;
}

/** The right panel's item before or after the selected one among those of its kind, clamped; with none selected, the first or last. */
export function steppedRightItem(ids: readonly string[], selected: string | null, step: -1 | 1): string | null {
  const at = selected === null ? -1 : ids.indexOf(selected);
  if (at < 0) return (step === 1 ? ids[0] : ids.at(-1)) ?? null;
  return ids[Math.max(0, Math.min(ids.length - 1, at + step))]!;
}
