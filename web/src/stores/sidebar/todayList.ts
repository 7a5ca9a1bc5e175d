// The Today list's service: its own selection (apart from the sidebar's),
// presses that open with source `today`, and reordering that rewrites
// today's day in the saved planner.
import { createStateCell, type DocumentSet, type StateCell } from "../activation";
import { systemTimeZone } from "../../model/appState";
import { dayKeyInZone } from "../../model/dates";
import type { PlannerState } from "../../model/planner";
import { isVisible, visibilityFilter, visibilityModeOf, type Group, type Project } from "../../model/projectLayout";
import { addToToday, clickSelection, insertDropped, reorderToday, todayCollections, todayFiles, type ClickModifiers, type ListSelection, type TodayCollection } from "../../model/sidebarLists";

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
const records = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter((entry) => typeof entry?.id === "string") : []);

/** A collection's key in the session's toggles: collapsed ones are "!" + id. */
export const collapsedKey = (id: string) => `!${id}`;

export class TodayList {
  readonly selection: StateCell<ListSelection> = createStateCell<ListSelection>({ selected: new Set(), anchor: null });
  /** The collections the user folded this session (they start open). */
  readonly toggles: StateCell<ReadonlySet<string>> = createStateCell<ReadonlySet<string>>(new Set());

  constructor(private readonly deps: TodayDeps) {}

  /** Today in the planner's time zone (the system's when none is set). */
  dayKey(): string {
    const zone = this.deps.settings.get().calendarTimezone;
    const inZone = typeof zone === "string" && zone !== "" ? zone : systemTimeZone();
    return dayKeyInZone(this.deps.now?.() ?? Date.now(), inZone);
  }

  /** The documents the list shows, in the day's order; unless the planner shows all Projects, only those the Project filter shows. */
  files(): string[] {
    const settings = this.deps.settings.get();
    const files = todayFiles(settings as unknown as PlannerState, this.dayKey(), new Set(strings(settings.pinnedFiles)));
    if (settings.plannerShowAllProjects !== false) return files;
    const filter = visibilityFilter(
      records(settings.projects) as unknown as Project[],
      records(settings.fileGroups) as unknown as Group[],
      strings(settings.activeProjectIds),
      visibilityModeOf(settings.projectLayout as { migrationStatus?: string } | undefined),
    );
    return files.filter((path) => isVisible(path, filter));
  }

  /** The Projects and Folders planned for today, with the files they hold. */
  collections(): TodayCollection[] {
    const settings = this.deps.settings.get();
    const layout = (settings.projectLayout ?? {}) as Record<string, unknown>;
    const asFolder = (record: Record<string, unknown>) => ({
      id: record.id as string,
      name: typeof record.name === "string" ? record.name : "",
      projectId: typeof record.projectId === "string" ? record.projectId : null,
      filePaths: strings(record.filePaths),
    });
    return todayCollections(settings as unknown as PlannerState, this.dayKey(), {
      projects: records(settings.projects).map((record) => ({ id: record.id as string, name: String(record.name ?? ""), filePaths: strings(record.filePaths) })),
      folders: records(settings.fileGroups).map(asFolder),
      disconnected: records(layout.disconnectedGroups).map(asFolder),
    });
  }

  isCollapsed(id: string): boolean {
    return this.toggles.get().has(collapsedKey(id));
  }

  toggleCollection(id: string): void {
    const key = collapsedKey(id);
    this.toggles.update((current) => {
      const next = new Set(current);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  }

  /** A right click keeps the selection when it holds the document, else selects only it; answers the documents acted on, in the shown order. */
  selectForMenu(path: string): string[] {
    const { selected } = this.selection.get();
    if (!selected.has(path)) this.selection.update(() => ({ selected: new Set([path]), anchor: path }));
    const now = this.selection.get().selected;
    return this.files().filter((file) => now.has(file));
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
