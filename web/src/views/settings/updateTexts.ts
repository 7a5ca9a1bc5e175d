// The Updates section's title and detail for a status.
import type { UpdateStatus } from "../../stores/updates";

export function updateHeadline(status: UpdateStatus, checking: boolean): { title: string; detail: string | null } {
  const { current, available } = status;
  if (!status.configured) return { title: `Velmar ${current}`, detail: "This build has no update key, so it can’t check for updates." };
  if (available && status.installed) return { title: `Velmar ${available.version} is installed`, detail: "It opens the next time Velmar starts. Quit Velmar to finish." };
  if (available) return { title: `Update available: ${available.version}`, detail: `You have ${current}.` };
  if (status.checkedAt !== null) return { title: `Velmar ${current} is up to date`, detail: null };
  return { title: `Velmar ${current}`, detail: checking ? "Checking for updates…" : null };
}
