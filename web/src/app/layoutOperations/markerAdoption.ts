// A Project or Folder marker made outside the app while it runs: once the
// markers have settled, the library is scanned, and when it holds new
// Projects or Folders the page saves everything and loads again, so that
// start-up adopts them the way it adopts those made while the app was closed.
import { knownLayout, newLayoutMarkers, scanBlocks } from "../../model/projectLayout/reconcile/newMarkers";
import { parseMarkerScan } from "../../model/projectLayout";
import { parentPath } from "../../platform/paths";
import type { Timers } from "../externalChanges/externalChanges";

export const MARKER_SETTLE_MS = 1_500;
export const WAITS_FOR_LAUNCH = "A Project or Folder made outside Velmar waits for the next launch:";
export const CHECK_FAILED = "Could not check a Project or Folder made outside Velmar:";

type Rec = Record<string, unknown>;

export interface MarkerAdoptionDeps {
  state(): Rec;
  library(): string | null;
  inRepair(): boolean;
  /** A layout operation is running. */
  running(): boolean;
  scanMarkers(library: string): Promise<unknown>;
  setRunning(on: boolean): void;
  makeEverythingDurable(): Promise<void>;
  /** Stops saving and loads the page again. */
  reload(): void;
  timers?: Timers;
  log?(message: string, error: unknown): void;
}

export class MarkerAdoption {
  readonly #timers: Timers;
  #timer: unknown = null;

  constructor(private readonly deps: MarkerAdoptionDeps) {
    this.#timers = deps.timers ?? { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (handle) => clearTimeout(handle as number) };
  }

  /** A marker appeared at `markerPath`; each new one restarts the wait. */
  adopt(markerPath: string): void {
    if (knownLayout(this.deps.state()).folderPaths.has(parentPath(markerPath))) return;
    if (this.#timer !== null) this.#timers.clearTimeout(this.#timer);
    this.#timer = this.#timers.setTimeout(() => {
      this.#timer = null;
      void this.#check();
    }, MARKER_SETTLE_MS);
  }

  stop(): void {
    if (this.#timer !== null) this.#timers.clearTimeout(this.#timer);
    this.#timer = null;
  }

  async #check(): Promise<void> {
    const { deps } = this;
    const log = deps.log ?? ((message: string, error: unknown) => console.error(message, error));
    const library = deps.library();
    if (deps.inRepair() || deps.running() || library === null) return;
    try {
      const scan = parseMarkerScan(await deps.scanMarkers(library));
      if (!scan) throw new Error("The folder-marker scan answered in an unexpected shape.");
      // A layout operation may have started, or repair begun, while the scan ran.
      if (deps.inRepair() || deps.running()) return;
      const known = knownLayout(deps.state());
      if (scanBlocks(scan, known)) return;
      const found = newLayoutMarkers(scan, known);
      if (found.projects.length === 0 && found.folders.length === 0) return;
    } catch (error) {
      log(CHECK_FAILED, error);
      return;
    }
    deps.setRunning(true);
    try {
      await deps.makeEverythingDurable();
    } catch (error) {
      log(WAITS_FOR_LAUNCH, error);
      deps.setRunning(false);
      return;
    }
    deps.reload();
  }
}
