import { invokeShell } from "./core";

type BaseDirectory = "AppConfig" | "Home";

async function resolveDirectory(directory: BaseDirectory): Promise<string> {
  const path = await invokeShell("plugin:path|resolve_directory", { directory });
  if (typeof path !== "string") throw new Error(`The shell answered a ${directory} directory that is not a path.`);
  return path;
}

/** The per-user application configuration directory, absolute. */
export function appConfigDir(): Promise<string> {
  return resolveDirectory("AppConfig");
}

/** The user's home directory, absolute. */
export function homeDir(): Promise<string> {
  return resolveDirectory("Home");
}
