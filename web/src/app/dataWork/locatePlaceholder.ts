// Reconnecting an imported placeholder: the user picks the item on this
// computer, the document's Resource points at it (written at once), and only
// then the placeholder leaves the app state. A failure keeps the placeholder.
import type { ResourceGhost } from "../../model/appState";
import type { DocumentMetadata, Resource } from "../../model/documents";
import { ghostsOfResource, locatedResources, type LocatedTarget } from "../../model/transfer";

export const LOCATE_FAILED = "Couldn't reconnect that resource. The original placeholder was kept safely.";

export interface LocateDeps {
  /** The system's chooser, for a folder or a file; null when the user cancels. */
  pick(folder: boolean): Promise<LocatedTarget | null>;
  ghosts(): readonly ResourceGhost[];
  setGhosts(ghosts: ResourceGhost[]): void;
  /** Changes the document's stored metadata and writes it before answering. */
  updateDocumentNow(path: string, change: (metadata: DocumentMetadata) => DocumentMetadata): Promise<unknown>;
  saveAppState(): Promise<void>;
  showErrorToast(text: string): void;
}

/** True when the Resource was reconnected; false when cancelled or refused. */
export async function locatePlaceholder(deps: LocateDeps, documentPath: string, resource: Resource): Promise<boolean> {
  const mark = resource.ghost;
  if (!mark) return false;
  const before = deps.ghosts();
  try {
    const target = await deps.pick(mark.kind === "folder");
    if (target === null) return false;
    const found = ghostsOfResource(deps.ghosts(), documentPath, resource.id);
    if (found.length !== 1) throw new Error(`Expected one Needs sync placeholder for ${mark.title}, found ${found.length}.`);
    await deps.updateDocumentNow(documentPath, (metadata) => ({ ...metadata, resources: locatedResources(metadata.resources, resource.id, mark.title, target) }));
    deps.setGhosts(deps.ghosts().filter((ghost) => ghost !== found[0]));
    await deps.saveAppState();
    return true;
  } catch (error) {
    console.error("Reconnecting a Needs sync placeholder failed:", error);
    deps.setGhosts([...before]);
    deps.showErrorToast(LOCATE_FAILED);
    return false;
  }
}
