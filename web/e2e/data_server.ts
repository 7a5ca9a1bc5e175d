// A personal-data server (calendars, address books) on a D-Bus of its own,
// activated with the session's folders: the sources given (uid → the
// source file's text) are defined before it starts.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { until, type AppHome } from "./app_session";

export const FIXTURE_CALENDAR = "[Data Source]\nDisplayName=Fixture Calendar\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\nColor=#ff0000\nSelected=true\n";
export const FIXTURE_BOOK = "[Data Source]\nDisplayName=Fixture Book\nEnabled=true\nParent=local-stub\n\n[Address Book]\nBackendName=local\n";

export async function startDataServer(
  home: AppHome,
  sources: Record<string, string>,
  extraEnv: Record<string, string> = {},
): Promise<{ env: Record<string, string>; daemon: ChildProcess }> {
  const folder = join(home.env.XDG_CONFIG_HOME, "evolution", "sources");
  mkdirSync(folder, { recursive: true });
  for (const [uid, text] of Object.entries(sources)) writeFileSync(join(folder, `${uid}.source`), text);
  const runtime = join(home.home, "eds-run");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const socket = join(runtime, "bus");
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", `--address=unix:path=${socket}`], { env: { ...process.env, ...home.env }, stdio: "ignore" });
  await until(() => existsSync(socket), "the private bus", 20000);
  return { env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${socket}`, ...extraEnv }, daemon };
}
