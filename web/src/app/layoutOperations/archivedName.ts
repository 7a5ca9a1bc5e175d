// The name an archived document takes: "Archived 5 Mar 2026 Plan.md", with
// an earlier archive date dropped and " (n)" added while the name is taken.
import { basename } from "../../platform/paths";
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const EARLIER = /^Archived \d{1,2} [A-Z][a-z]{2} \d{4} /;
const MAX_TRIES = 9999;

export async function archivedName(name: string, now: Date, taken: (candidate: string) => Promise<boolean>): Promise<string> {
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 ? name.slice(dot) : "";
  const stem = (dot > 0 ? name.slice(0, dot) : name).replace(EARLIER, "");
  const prefix = `Archived ${now.getDate()} ${MONTHS[now.getMonth()]} ${now.getFullYear()} ${stem}`;
  for (let n = 1; n <= MAX_TRIES; n += 1) {
    const candidate = `${prefix}${n === 1 ? "" : ` (${n})`}${extension}`;
    if (!(await taken(candidate))) return candidate;
  }
  throw new Error("Could not find an available archived filename");
}

/** The undo toast of an archive names the document as the user knew it, not its dated archived name. */
export function archivedToast(originalPath: string): string {
  return `Archived ${basename(originalPath)}`;
}
