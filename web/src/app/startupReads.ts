// The start-up's first two reads, the config folder and the saved state's
// text, begun by the page's entry: they are answered while the frame's code
// still loads and its first render runs, instead of after both. Kept small:
// the entry imports it.
import type { TextSnapshot } from "../platform/native";

export interface StartupReadClient {
  appConfigDir(): Promise<string>;
  readTextSnapshot(path: string): Promise<TextSnapshot>;
}

export interface StartupReads {
  configDir: Promise<string>;
  state: Promise<TextSnapshot>;
}

export const appStatePathIn = (configDir: string) => `${configDir.replace(/\/+$/, "")}/appstate.json`;

let begun: { client: StartupReadClient; reads: StartupReads } | null = null;

/** Sends both reads now; their failures are met by the start-up that takes them. */
export function beginStartupReads(client: StartupReadClient): void {
  const configDir = client.appConfigDir();
  const state = configDir.then((dir) => client.readTextSnapshot(appStatePathIn(dir)));
  // Not unhandled while the frame loads: the start-up awaits them and meets the same failure.
  for (const read of [configDir, state]) read.catch(() => undefined);
  begun = { client, reads: { configDir, state } };
}

/**
 * The reads begun for `client`, once: a later start (the frame mounted
 * again) reads afresh, as the saved state may have changed since.
 */
export function takeStartupReads(client: StartupReadClient): StartupReads | null {
  if (begun?.client !== client) return null;
  const { reads } = begun;
  begun = null;
  return reads;
}
