// The Organize Projects dialog opens by itself once the page is ready on a
// library still waiting to be organized, unless the user has closed it.
// Closing it lasts for the rest of the run: the page reloads after most
// layout changes, so the choice is kept in session storage, which a restart
// clears. Nothing is saved in the app state.
import type { StateCell } from "../../stores/activation";
import { planFor } from "./organizeProjects";

type Rec = Record<string, unknown>;

export const ORGANIZE_DISMISSED_KEY = "velmar.organizeProjectsDismissed";

export interface OfferFacts {
  ready: boolean;
  repair: boolean;
  /** A layout operation runs: its own overlay shows, and organizing could not start meanwhile. */
  running: boolean;
  dismissed: boolean;
  record: Rec;
  library: string | null;
}

/**
 * Whether to open the dialog: the page is ready, not in repair and not
 * running a layout operation, the user has not closed it, and organizing the pending layout would change something
 * on disk (a Folder to place, a Folder to move, a Project folder to mark).
 */
export function offersOrganize({ ready, repair, running, dismissed, record, library }: OfferFacts): boolean {
  if (!ready || repair || running || dismissed || !library) return false;
  const plan = planFor(record, library);
  if (!plan) return false;
  return plan.kind === "needs-project-choice" || plan.projectFolders.length > 0 || plan.groupMoves.length > 0;
}

/** Something the rule reads that tells when it changes. */
interface Watched {
  subscribe(listener: () => void): () => void;
}

export interface OfferDeps {
  status(): { ready: boolean; repair: boolean };
  running(): boolean;
  record(): Rec;
  library(): string | null;
  /** The frame's status and settings and the running flag: the rule is checked again whenever one changes. */
  watched: readonly Watched[];
  /** The dialog is open. */
  organizing: StateCell<boolean>;
  storage?: Storage;
}

export interface OrganizeOffer {
  /** The user closed the dialog: it stays closed for the rest of the run. */
  dismiss(): void;
}

/** Opens the dialog whenever the rule starts to hold, at start-up or later. */
export function watchOrganizeOffer(deps: OfferDeps): OrganizeOffer {
  let dismissed = deps.storage?.getItem(ORGANIZE_DISMISSED_KEY) === "1";
  const check = () => {
    if (deps.organizing.get()) return;
    const { ready, repair } = deps.status();
    if (offersOrganize({ ready, repair, running: deps.running(), dismissed, record: deps.record(), library: deps.library() })) deps.organizing.update(() => true);
  };
  // The frame's own cells: they live as long as the page, like this watch.
  for (const cell of deps.watched) cell.subscribe(check);
  check();
  return {
    dismiss: () => {
      dismissed = true;
      try {
        deps.storage?.setItem(ORGANIZE_DISMISSED_KEY, "1");
      } catch (error) {
        // Without session storage the choice lasts until the page reloads.
        console.warn("Could not remember that Organize Projects was closed:", error);
      }
      deps.organizing.update(() => false);
    },
  };
}
