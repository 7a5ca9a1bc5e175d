// Checking that every saved place still has its grant before the state that
// names it is saved. While a check fails, saving the app state waits: the
// changes stay in memory, the user is told why, and the next check that
// passes (after the places change, or before closing) saves them all. A
// running check holds saves back too: it saves itself when it passes.
import type { FileTreeNode } from "../../model/appState";
import type { GrantRole } from "../../platform/native";
import { basename } from "../../platform/paths";

type Settings = Record<string, unknown>;

export const GRANTS_UNREADABLE =
  "Velmar couldn't load its saved folder permissions, so your latest layout and settings changes are waiting to be saved. Restart Velmar.";
export const GRANTS_CHECKING = "Velmar is checking its folder permissions before saving. Try again in a moment.";
export const GRANTS_UNCHECKED = "Velmar couldn't check its folder permissions, so your latest layout and settings changes are waiting to be saved.";
export const placeUngrantedText = (name: string) =>
  `Velmar no longer has access to “${name}”, so your latest layout and settings changes are waiting to be saved. Choose it again or remove it from Velmar.`;

export interface GrantCheckDeps {
  settings(): Settings;
  authorizationStatus(path: string, role: GrantRole): Promise<unknown>;
  /** Writes the app state; forced when an empty library was to be saved while the check waited. */
  save(force: boolean): Promise<void>;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

const treeOf = (settings: Settings) => (Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : []);

/** Every saved place with the role its grant must have: the library, the backup folder and each tree root. */
export function grantedPlaces(settings: Settings): { path: string; role: GrantRole }[] {
  const places: { path: string; role: GrantRole }[] = [];
  if (typeof settings.homeFolder === "string" && settings.homeFolder !== "") places.push({ path: settings.homeFolder, role: "home" });
  if (typeof settings.backupFolder === "string" && settings.backupFolder !== "") places.push({ path: settings.backupFolder, role: "backup_destination" });
  for (const root of treeOf(settings)) {
    if (root.path !== settings.homeFolder) places.push({ path: root.path, role: root.type === "file" ? "single_file" : "workspace" });
  }
  return places;
}

const placesKey = (settings: Settings) => JSON.stringify(grantedPlaces(settings));

/** Why saving must wait for these answers, or null when every place is authorised and the registry writable. */
function refusal(places: readonly { path: string }[], answers: readonly unknown[]): string | null {
  const statuses = answers.map((answer) => (answer ?? {}) as { authorized?: unknown; registryReadOnlyReason?: unknown });
  if (statuses.some((status) => status.registryReadOnlyReason !== undefined)) return GRANTS_UNREADABLE;
  const missing = statuses.findIndex((status) => status.authorized !== true);
  return missing < 0 ? null : placeUngrantedText(basename(places[missing]!.path) || places[missing]!.path);
}

export class GrantCheck {
  #waiting: string | null = null;
  #forceDue = false;
  #running: Promise<boolean> | null = null;
  #checking = false;
  #checkedKey: string | null = null;

  constructor(private readonly deps: GrantCheckDeps) {}

  /** Why saving the app state waits now (a check failed, or one is running), or null when it may go ahead. */
  get waitReason(): string | null {
    return this.#waiting ?? (this.#checking ? GRANTS_CHECKING : null);
  }

  /** Checks the saved places and saves the state once they all hold; whether it saved. One check at a time. */
  async verify(): Promise<boolean> {
    while (this.#running !== null) {
      const running = this.#running;
      const passed = await running;
      // A check of these same places has just answered.
      if (this.#checkedKey === placesKey(this.deps.settings())) return passed;
    }
    const check = this.#checkOnce();
    this.#running = check;
    try {
      return await check;
    } finally {
      this.#running = null;
    }
  }

  /** The saved places may have changed: while saving waits, places that changed are checked again. */
  placesChanged(): void {
    if (this.#waiting === null || this.#running !== null || this.#checkedKey === placesKey(this.deps.settings())) return;
    void this.verify();
  }

  /** A save that must happen now even for an empty library; while saving waits, the check that passes does it. */
  async saveNow(): Promise<void> {
    if (this.#waiting !== null) {
      this.#forceDue = true;
      return;
    }
    await this.deps.save(true);
  }

  async #checkOnce(): Promise<boolean> {
    const settings = this.deps.settings();
    const places = grantedPlaces(settings);
    this.#checkedKey = placesKey(settings);
    let reason: string | null;
    this.#checking = true;
    try {
      reason = refusal(places, await Promise.all(places.map(({ path, role }) => this.deps.authorizationStatus(path, role))));
    } catch (error) {
      this.deps.log("Failed to verify saved folder authorization:", error);
      reason = GRANTS_UNCHECKED;
    } finally {
      this.#checking = false;
    }
    if (reason !== null) {
      // Told once for each new reason, not on every check that still fails.
      if (reason !== this.#waiting) this.deps.showErrorToast(reason);
      this.#waiting = reason;
      return false;
    }
    this.#waiting = null;
    const force = this.#forceDue;
    this.#forceDue = false;
    try {
      await this.deps.save(force);
      return true;
    } catch (error) {
      // The save has said so itself; the state is still in memory for the next save.
      this.#forceDue ||= force;
      this.deps.log("Saving after the folder permission check failed:", error);
      return false;
    }
  }
}
