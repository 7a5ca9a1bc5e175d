// The sidebar's list of documents with alarms: sorted by time, narrowed by
// the search text on the file name.

export interface AlarmRow {
  path: string;
  name: string;
  at: number;
}

const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export function alarmListRows(alarms: Readonly<Record<string, { at: number }>>, query: string): AlarmRow[] {
  const needle = query.trim().toLocaleLowerCase();
  return Object.entries(alarms)
    .map(([path, alarm]) => ({ path, name: nameOf(path), at: alarm.at }))
    .filter((row) => needle === "" || row.name.toLocaleLowerCase().includes(needle))
    .sort((a, b) => a.at - b.at || a.path.localeCompare(b.path));
}

/** What an empty list says: nothing set at all, or nothing that matches. */
export function alarmListEmptyText(alarms: Readonly<Record<string, unknown>>): string {
  return Object.keys(alarms).length === 0 ? "No alarms set" : "No alarms match";
}
