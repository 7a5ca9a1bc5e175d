// Installed applications as the core lists them (outside browsers, music
// players): `{id, name}` records, the name possibly empty.

export interface InstalledApp {
  id: string;
  name: string;
}

/** A list answer of `{id, name}` records, else null. */
export function asInstalledApps(value: unknown): InstalledApp[] | null {
  if (!Array.isArray(value)) return null;
  const apps = value.filter((entry): entry is InstalledApp => typeof entry === "object" && entry !== null && typeof entry.id === "string" && entry.id !== "" && typeof entry.name === "string");
  return apps.length === value.length ? apps : null;
}
