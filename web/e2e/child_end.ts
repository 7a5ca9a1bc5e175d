// Ending a child process within a bound, so that nothing a test started
// outlives it.
import type { ChildProcess } from "node:child_process";

// True when `work` settled within `ms`.
export async function withinBound(work: Promise<unknown>, ms: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  try {
    return await Promise.race([work.then(() => true), late]);
  } finally {
    clearTimeout(timer);
  }
}

// Asks a child to end, then kills it; true when it ended when asked.
export async function endProcess(child: ChildProcess, ms: number): Promise<boolean> {
  const exited = () =>
    new Promise<void>((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) resolve();
      else child.once("exit", () => resolve());
    });
  child.kill("SIGTERM");
  if (await withinBound(exited(), ms)) return true;
  child.kill("SIGKILL");
  if (!(await withinBound(exited(), ms))) throw new Error(`process ${child.pid} did not end even when killed`);
  return false;
}
