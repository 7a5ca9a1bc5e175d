// The views load on first use so the window paints early; once the frame is
// ready the heavier ones are fetched in the background, so the first switch
// to them does not wait. A failed fetch is ignored: first use tries again.
export const PLANNER_VIEWS_PRELOAD_MS = 2_000;
export const EDITOR_STACK_PRELOAD_MS = 2_500;
export const PROJECTS_PICKER_PRELOAD_MS = 3_000;

export interface ViewLoads {
  /** The planner and board views. */
  plannerViews(): Promise<unknown>;
  editorStack(): Promise<unknown>;
  /** The Projects picker, placed when it opens at the size it has then. */
  projectsPicker(): Promise<unknown>;
}

/** Starts the timers; the returned function cancels those not yet run. */
export function scheduleViewPreloads(loads: ViewLoads): () => void {
  const run = (load: () => Promise<unknown>) => () => void load().catch(() => undefined);
  const timers = [
    setTimeout(run(loads.plannerViews), PLANNER_VIEWS_PRELOAD_MS),
    setTimeout(run(loads.editorStack), EDITOR_STACK_PRELOAD_MS),
    setTimeout(run(loads.projectsPicker), PROJECTS_PICKER_PRELOAD_MS),
  ];
  return () => timers.forEach((timer) => clearTimeout(timer));
}
