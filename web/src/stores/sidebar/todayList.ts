// The Today list's service: its own selection (apart from the sidebar's),
// presses that open with source `today`, and reordering that rewrites
// today's day in the saved planner.
import { createStateCell, type DocumentSet, type StateCell } from "../activation";
import { dayKeyInZone } from "../../model/dates";
import type { PlannerState } from "../../model/planner";
import { addToToday, clickSelection, insertDropped, reorderToday, todayFiles, type ClickModifiers, type ListSelection } from "../../model/sidebarLists";

type Settings = Record<string, unknown>;

export interface TodayDeps {
  settings: StateCell<Settings>;
  updateSettings(patch: Settings): void;
  documents: Pick<DocumentSet, "requestDocumentActivation">;
  showEditor(): void;
  /** The clock (milliseconds); a test passes its own. */
  now?(): number;
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

export class TodayList {
  readonly selection: StateCell<ListSelection> = createStateCell<ListSelection>({ selected: new Set(), anchor: null });

  constructor(private readonly deps: TodayDeps) {}

  /** Today in the planner's time zone (the system's when none is set). */
  dayKey(): string {
    const zone = this.deps.settings.get().calendarTimezone;
    const inZone = typeof zone === "string" && zone !== "" ? zone : Intl.DateTimeFormat().resolvedOptions().timeZone;
    return dayKeyInZone(this.deps.now?.() ?? Date.now(), inZone);
  }

  /** The documents the list shows, in the day's order. */
  files(): string[] {
    const settings = this.deps.settings.get();
    return todayFiles(settings as unknown as PlannerState, this.dayKey(), new Set(strings(settings.pinnedFiles)));
  }

  /** The selection drops the documents that leave the list. */
  start(): () => void {
    return this.deps.settings.subscribe(() => {
      const shown = new Set(this.files());
      const { selected, anchor } = this.selection.get();
      if ([...selected].every((path) => shown.has(path)) && (anchor === null || shown.has(anchor))) return;
      this.selection.update(() => ({
        selected: new Set([...selected].filter((path) => shown.has(path))),
        anchor: anchor !== null && shown.has(anchor) ? anchor : null,
      }));
    });
  }

  click(path: string, modifiers: ClickModifiers): void {
    const outcome = clickSelection(this.files(), path, this.selection.get(), modifiers);
    this.selection.update(() => ({ selected: outcome.selected, anchor: outcome.anchor }));
    if (outcome.open) void this.deps.documents.requestDocumentActivation({ path, source: "today", disposition: "add-to-open-set" });
  }

  /** A double click selects only the document, opens it and shows the editor. */
  async openInEditor(path: string): Promise<void> {
    this.selection.update(() => ({ selected: new Set([path]), anchor: path }));
    const result = await this.deps.documents.requestDocumentActivation({ path, source: "today", disposition: "add-to-open-set" });
    if (result.status === "activated") this.deps.showEditor();
  }

  /** The dragged documents land before the shown row at `index`; the rest of the day keeps its places. */
  move(paths: readonly string[], index: number): void {
    const order = insertDropped(this.files(), paths, index);
    this.#plan((state, day) => reorderToday(state, day, order));
  }

  /** Documents dropped on Today (its button or its panel) are planned for today. */
  drop(paths: readonly string[]): void {
    this.#plan((state, day) => addToToday(state, day, paths));
  }

  #plan(change: (state: PlannerState, dayKey: string) => PlannerState): void {
    const settings = this.deps.settings.get();
    const next = change(settings as unknown as PlannerState, this.dayKey()) as unknown as Settings;
    if (next === settings) return;
    const patch: Settings = {};
    for (const key of ["plannerAssignments", "weeklyPlannerData"]) if (next[key] !== settings[key]) patch[key] = next[key];
    this.deps.updateSettings(patch);
  }
}
