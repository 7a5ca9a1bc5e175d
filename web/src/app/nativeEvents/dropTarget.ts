// Where files dragged in from the system would land while they move over the window.
import type { DragDropEvent, PhysicalPosition } from "../../platform/shell";

export const DROP_TARGETS = ["editor", "left-sidebar", "right-panel"] as const;
export type DropTarget = (typeof DROP_TARGETS)[number];

export const DROP_TARGET_ATTRIBUTE = "data-resource-drop-target";
export const ACTIVE_DROP_TARGET_CLASS = "resource-drop-target--active";
const MIN_PIXEL_RATIO = 0.1;

/** The shell reports physical pixels; the page works in CSS pixels. */
export function cssPosition(position: PhysicalPosition, devicePixelRatio: number): PhysicalPosition {
  const ratio = Math.max(Number.isFinite(devicePixelRatio) ? devicePixelRatio : 1, MIN_PIXEL_RATIO);
  return { x: position.x / ratio, y: position.y / ratio };
}

/** The marked region under the pointer, if any. */
export function markedTargetAt(point: PhysicalPosition, doc: Document = document): DropTarget | null {
  const value = doc.elementFromPoint(point.x, point.y)?.closest(`[${DROP_TARGET_ATTRIBUTE}]`)?.getAttribute(DROP_TARGET_ATTRIBUTE);
  return (DROP_TARGETS as readonly (string | null | undefined)[]).includes(value) ? (value as DropTarget) : null;
}

export interface ShownRegions {
  editorShown: boolean;
  leftSidebarShown: boolean;
  rightPanelShown: boolean;
  focusMode: boolean;
}

/** Without a marked region: the editor, else a shown side region. */
export function fallbackTarget(regions: ShownRegions): DropTarget | null {
  if (regions.editorShown) return "editor";
  if (regions.leftSidebarShown && !regions.focusMode) return "left-sidebar";
  if (regions.rightPanelShown && !regions.focusMode) return "right-panel";
  return null;
}

export interface DropTrackerDeps {
  inRepair(): boolean;
  hasCurrentDocument(): boolean;
  regions(): ShownRegions;
  /** The target while dragging, null when there is none. */
  setTarget(target: DropTarget | null): void;
  drop(paths: readonly string[], target: DropTarget): void;
  devicePixelRatio?(): number;
  targetAt?(point: PhysicalPosition): DropTarget | null;
}

/** Follows one drag after another; returns the handler for the shell's drag events. */
export function createDropTracker(deps: DropTrackerDeps): (event: DragDropEvent) => void {
  let eligible = false;
  const targetAt = deps.targetAt ?? ((point: PhysicalPosition) => markedTargetAt(point));
  const ratio = deps.devicePixelRatio ?? (() => window.devicePixelRatio);
  return (event) => {
    if (deps.inRepair() || event.type === "leave") {
      deps.setTarget(null);
      return;
    }
    if (event.type !== "over") eligible = event.paths.length > 0;
    const position = event.position ? cssPosition(event.position, ratio()) : undefined;
    const target =
      eligible && deps.hasCurrentDocument() && position ? (targetAt(position) ?? fallbackTarget(deps.regions())) : null;
    if (event.type !== "drop") {
      deps.setTarget(target);
      return;
    }
    deps.setTarget(null);
    if (target) deps.drop(event.paths, target);
  };
}
