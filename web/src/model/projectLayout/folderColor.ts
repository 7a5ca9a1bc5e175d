import { isSameOrUnder } from "../../platform/paths";

/** The colour of the innermost coloured folder that is or holds the path; empty when none. */
export function folderColor(path: string, colors: Readonly<Record<string, string>>): string {
  let best = "";
  let bestLength = -1;
  for (const [folder, color] of Object.entries(colors)) {
    if (folder.length > bestLength && isSameOrUnder(path, folder)) {
      best = color;
      bestLength = folder.length;
    }
  }
  return best;
}
