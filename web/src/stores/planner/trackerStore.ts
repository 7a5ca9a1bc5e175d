// The Tracker file of the library folder: loaded once per folder, saved a
// short while after each change (a change made while saving waits for the
// next pass), written at once before anything must be durable, and the
// weekly history written before the checks are cleared.
import { createStateCell, type StateCell } from "../activation";
import {
  readTracker, trackerHistoryPath, trackerPath, writeTracker, type TrackerFile,
} from "../../model/planner";

export const TRACKER_SAVE_DELAY_MS = 400;

export interface TrackerIo {
  /** The file's text, or null when there is no such file. */
  read(path: string): Promise<string | null>;
  write(path: string, text: string): Promise<void>;
}

export interface TrackerTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: TrackerTimers = { set: (run, ms) => setTimeout(run, ms), clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>) };

export interface TrackerState {
  home: string | null;
  data: TrackerFile;
  /** Saving is on only after a successful load. */
  canSave: boolean;
}

const EMPTY: TrackerFile = { habits: [], notes: "" };

export class TrackerStore {
  readonly state: StateCell<TrackerState> = createStateCell<TrackerState>({ home: null, data: EMPTY, canSave: false });
  #timer: unknown = null;
  #dirty = false;
  #saving: Promise<void> | null = null;
  #switch = 0;

  constructor(
    private readonly io: TrackerIo,
    private readonly report: (message: string, error: unknown) => void,
    private readonly timers: TrackerTimers = realTimers,
  ) {}

  /**
   * Switches to a library folder: the current Tracker is saved first (a
   * failure is passed on); a newer switch wins. Answers how the load went.
   */
  async load(home: string): Promise<"loaded" | "failed" | "superseded"> {
    if (home.trim() === "") throw new Error("Tracker home folder cannot be empty");
    const mine = ++this.#switch;
    if (this.state.get().home !== null) await this.persist();
    let data: TrackerFile;
    try {
      data = readTracker((await this.io.read(trackerPath(home))) ?? "");
    } catch (error) {
      if (mine !== this.#switch) return "superseded";
      this.report("Tracker file could not be loaded; saving remains disabled:", error);
      this.state.update(() => ({ home, data: EMPTY, canSave: false }));
      return "failed";
    }
    if (mine !== this.#switch) return "superseded";
    this.state.update(() => ({ home, data, canSave: true }));
    return "loaded";
  }

  change(change: (data: TrackerFile) => TrackerFile): void {
    const current = this.state.get();
    const data = change(current.data);
    if (data === current.data) return;
    this.state.update((s) => ({ ...s, data }));
    if (!current.canSave) return;
    this.#dirty = true;
    this.#schedule();
  }

  #schedule(): void {
    if (this.#timer !== null) this.timers.clear(this.#timer);
    this.#timer = this.timers.set(() => {
      this.#timer = null;
      void this.#pass().catch(() => undefined);
    }, TRACKER_SAVE_DELAY_MS);
  }

  async #pass(): Promise<void> {
    if (this.#saving) {
      await this.#saving;
      if (this.#dirty) return this.#pass();
      return;
    }
    const { home, data, canSave } = this.state.get();
    if (!this.#dirty || !canSave || home === null) return;
    this.#dirty = false;
    this.#saving = this.io.write(trackerPath(home), writeTracker(data)).catch((error) => {
      this.#dirty = true;
      this.report("Failed to save tracker:", error);
      throw error;
    });
    try {
      await this.#saving;
    } finally {
      this.#saving = null;
    }
  }

  /** Saves now and waits; a failure is passed on. */
  async persist(): Promise<void> {
    if (this.#timer !== null) {
      this.timers.clear(this.#timer);
      this.#timer = null;
    }
    await this.#pass();
  }

  /**
   * Writes the completed week into the history file, then clears every
   * check. False when no Tracker is loaded or the history write failed
   * (logged); the checks are then left as they were, so the reset can be
   * tried again.
   */
  async closeWeek(weekStart: string, firstDay: string, clear: (data: TrackerFile) => TrackerFile): Promise<boolean> {
    const { home, data, canSave } = this.state.get();
    if (!canSave || home === null) return false;
    // A week without any habit has nothing to record: no history file appears for it.
    const anyHabit = data.habits.length > 0 || Object.values(data.modules ?? {}).some((m) => (m.habits?.length ?? 0) > 0);
    if (!anyHabit) return true;
    const path = trackerHistoryPath(home);
    const before = (await this.io.read(path)) ?? "";
    try {
      await this.io.write(path, withHistorySection(before, weekStart, historySection(weekStart, firstDay, data)));
    } catch (error) {
      this.report("Failed to save Tracker history:", error);
      return false;
    }
    this.change(clear);
    return true;
  }
}

type Habit = { name?: unknown; checked?: unknown };

function habitLines(habits: readonly unknown[]): string[] {
  return habits.map((habit) => {
    const { name, checked } = (habit ?? {}) as Habit;
    const days = checked && typeof checked === "object" ? Object.keys(checked).filter((key) => (checked as Record<string, unknown>)[key] === true) : [];
    return `- ${typeof name === "string" && name !== "" ? name : "(unnamed)"}: ${days.length > 0 ? days.join(", ") : "none"}`;
  });
}

export function historySection(weekStart: string, firstDay: string, data: TrackerFile): string {
  const lines = [`## Week of ${weekStart}`, "", "---", `weekStart: ${weekStart}`, `firstDay: ${firstDay}`, ...habitLines(data.habits)];
  for (const [id, module] of Object.entries(data.modules ?? {})) {
    if (module.habits && module.habits.length > 0) lines.push(`module ${id}:`, ...habitLines(module.habits).map((line) => `  ${line}`));
  }
  lines.push("---", "");
  return lines.join("\n");
}

const HISTORY_TITLE = "# Tracker History";

/** Puts the week's section right after the title, replacing an older section of the same week. */
export function withHistorySection(text: string, weekStart: string, section: string): string {
  const body = text.trim() === "" ? `${HISTORY_TITLE}\n` : text;
  const heading = `## Week of ${weekStart}`;
  const sections = body.split(/(?=^## Week of )/m);
  const head = sections[0]!.startsWith("## Week of ") ? `${HISTORY_TITLE}\n` : sections.shift()!;
  const kept = sections.filter((part) => part.split("\n", 1)[0]!.trim() !== heading);
  return [head.replace(/\n*$/, "\n\n"), section.replace(/\n*$/, "\n\n"), ...kept.map((part) => part.replace(/\n*$/, "\n\n"))].join("").replace(/\n+$/, "\n");
}
