// A window manager of a session's own on the slot's display. Xvfb alone
// manages no windows: nothing gives the app's window the keyboard focus a
// real key press needs, nor places it where a click lands. Openbox claims
// the display within a fraction of a second and is ended with the session.
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { endProcess, withinBound } from "./child_end";

export interface WindowManager {
  /** Ends the window manager; true when it ended when asked, false when it had to be killed. */
  stop(): Promise<boolean>;
}

const READY_MS = 10000;
const END_MS = 5000;

// Answers only once a window manager that follows the desktop conventions
// (which focusing a window by its id relies on) manages the display.
const managed = (env: NodeJS.ProcessEnv) =>
  new Promise<boolean>((resolve) => execFile("xdotool", ["get_desktop"], { env, timeout: 5000 }, (error) => resolve(!error)));

/** Starts Openbox on the display of `env` (or of this process) and waits until it manages it. */
export async function startWindowManager(env: Record<string, string>): Promise<WindowManager> {
  const fullEnv = { ...process.env, ...env };
  if (await managed(fullEnv)) throw new Error(`a window manager already runs on display ${fullEnv.DISPLAY}: a session left one behind`);
  const output: string[] = [];
  // No session manager to register with, and the test's HOME for whatever it writes.
  const child = spawn("openbox", ["--sm-disable"], { env: fullEnv, stdio: ["ignore", "pipe", "pipe"] });
  // Openbox prints why it could not start on its standard output, its notes on its error output.
  for (const stream of [child.stdout!, child.stderr!]) stream.on("data", (chunk: Buffer) => output.push(chunk.toString()));
  const closed = once(child, "close").catch(() => undefined);
  const stop = () => endProcess(child, END_MS);
  const end = Date.now() + READY_MS;
  while (!(await managed(fullEnv))) {
    const exited = child.exitCode !== null || child.signalCode !== null;
    if (exited || Date.now() > end) {
      await stop();
      // Its exit can be seen before the last of what it printed.
      await withinBound(closed, END_MS);
      throw new Error(
        `Openbox ${exited ? `ended (${child.exitCode ?? child.signalCode})` : `did not manage display ${fullEnv.DISPLAY} within ${READY_MS / 1000} s`}: ${output.join("").trim()}`,
      );
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return { stop };
}
