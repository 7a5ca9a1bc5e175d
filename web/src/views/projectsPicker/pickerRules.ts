// The Projects picker's rules: name checks, the Max tabs stepper, how a
// saved view is described and where a dragged row lands.
export interface PickerProject {
  id: string;
  name: string;
  /** The Project has an overview document to open. */
  hasOverview?: boolean;
}

/** A grip press becomes a drag once the pointer moved this far vertically. */
export const DRAG_THRESHOLD = 5;

/** Where a dragged row lands: before the first row whose middle lies below the pointer, else at the end. */
export function dropIndexAt(middles: readonly number[], y: number): number {
  const index = middles.findIndex((middle) => middle > y);
  return index < 0 ? middles.length : index;
}

/** The ids with `id` moved to land before the row at `index` (counted in the order before the move). */
export function reorderedIds(ids: readonly string[], id: string, index: number): string[] {
  const from = ids.indexOf(id);
  if (from < 0) return [...ids];
  const rest = ids.filter((other) => other !== id);
  const at = Math.max(0, Math.min(rest.length, index > from ? index - 1 : index));
  return [...rest.slice(0, at), id, ...rest.slice(at)];
}

export interface SavedView {
  id: string;
  name: string;
  projectIds: string[];
  combine: "or" | "and";
}

/** The text refusing a Project name, or null: trimmed, compared without case, `except` the Project being renamed. */
export function projectNameProblem(name: string, projects: readonly PickerProject[], except?: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "Enter a project name.";
  const lower = trimmed.toLocaleLowerCase();
  return projects.some((p) => p.id !== except && p.name.trim().toLocaleLowerCase() === lower) ? "A project with that name already exists." : null;
}

export function viewNameProblem(name: string, views: readonly SavedView[]): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "Enter a view name.";
  const lower = trimmed.toLocaleLowerCase();
  return views.some((v) => v.name.trim().toLocaleLowerCase() === lower) ? "A view with that name already exists." : null;
}

/** "Show fewer tabs": from All (0) to one less than the Projects (at least 1), else down by one. Null when disabled. */
export function fewerTabs(limit: number, projectCount: number): number | null {
  if (limit === 0) return Math.max(1, projectCount - 1);
  return limit > 1 ? limit - 1 : null;
}

/** "Show more tabs": up by one, reaching All (0) at the number of Projects. Null when disabled. */
export function moreTabs(limit: number, projectCount: number): number | null {
  if (limit === 0) return null;
  return limit + 1 >= projectCount ? 0 : limit + 1;
}

export function viewDescription(view: SavedView): string {
  const count = view.projectIds.length;
  if (count === 0) return "All projects";
  const base = `${count} ${count === 1 ? "project" : "projects"}`;
  return count > 1 ? `${base} · ${view.combine === "and" ? "And" : "Or"}` : base;
}

const sameSet = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id) => b.includes(id));

/** Whether a saved view is what is selected now. */
export function isCurrentView(view: SavedView, activeIds: readonly string[], combine: "or" | "and"): boolean {
  return sameSet(view.projectIds, activeIds) && (activeIds.length < 2 || view.combine === combine);
}
