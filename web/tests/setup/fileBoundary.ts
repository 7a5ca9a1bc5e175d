// Test files share their worker's modules and document (the unit project does
// not isolate files: a fresh DOM and module graph per file cost most of the
// run). Whatever one file changes of the process's shared state is put back
// when it ends, so that no file sees another's leftovers.
import { afterAll, vi } from "vitest";

const environment = { ...process.env };

afterAll(() => {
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
});
