// Test files share their worker's modules and document (the unit project does
// not isolate files: a fresh DOM and module graph per file cost most of the
// run). Whatever one file changes of the process's shared state is put back
// when it ends, so that no file sees another's leftovers.
// First, so that React's render hook is there before anything loads react-dom.
import "./renderHook";
import { afterAll, expect, vi } from "vitest";
import { SaveScheduler } from "../../src/app/appStatePersistence";
import { stopCountingRenders } from "../app/componentRenders";

const environment = { ...process.env };

// An app-state save timer that outlives its file fires during a later one, or
// after the worker's last file, when its log can no longer be reported. Each
// real (not faked) schedule is remembered with the test that made it; this
// file runs again before every test file, so the wrapping is made only once.
type Scheduled = Map<SaveScheduler, string>;
const shared = globalThis as { velmarSaveTimers?: Scheduled };
const scheduled = (shared.velmarSaveTimers ??= trackSchedules());

function trackSchedules(): Scheduled {
  const made: Scheduled = new Map();
  const schedule = SaveScheduler.prototype.schedule;
  SaveScheduler.prototype.schedule = function (this: SaveScheduler, delayMs: number) {
    schedule.call(this, delayMs);
    if (this.pending && !vi.isFakeTimers()) made.set(this, expect.getState().currentTestName ?? "outside a test");
  };
  return made;
}

afterAll(async () => {
  // The editor kept for the next document outlives its file; a view moved out
  // of the page leaves a 20 ms flush that, in a later file without a DOM,
  // would read `document`. Taken apart, its flush finds nothing to read.
  if (typeof document !== "undefined") (await import("../../src/views/editor/keptEditor")).keptSpare()?.destroy();
  const left = [...scheduled].filter(([scheduler]) => scheduler.pending);
  scheduled.clear();
  for (const [scheduler] of left) scheduler.cancel();
  stopCountingRenders();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  for (const name of Object.keys(process.env)) if (!(name in environment)) delete process.env[name];
  Object.assign(process.env, environment);
  if (typeof document !== "undefined") {
    document.body.replaceChildren();
    document.head.replaceChildren();
    document.documentElement.removeAttribute("style");
    document.documentElement.removeAttribute("class");
    window.localStorage.clear();
    window.sessionStorage.clear();
  }
  if (left.length > 0) {
    throw new Error(`An app-state save timer was still pending when the file ended (stop its frame in the test's cleanup); scheduled by: ${left.map(([, test]) => test).join("; ")}`);
  }
});
