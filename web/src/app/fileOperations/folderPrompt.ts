// The questions asked when folders are connected: a folder chosen for a
// Project may move into it; a folder without any Markdown document is offered
// its first document, and the folder's other entries are then offered as that
// document's resources. Folders wait their turn in a queue, one question at a time.
import type { DocumentData } from "../../stores/activation";
import { createStateCell, type StateCell } from "../../stores/activation";
import type { ResourceAddEntry } from "../../stores/history";
import { resourcesFromPaths, type PathSelection } from "../../model/resources";
import { asNativeError, type GrantRole } from "../../platform/native";

export const RESOURCES_ALREADY_THERE = "Those files are already in Resources.";
export const outsideGrantText = (count: number) =>
  `Velmar has no access to ${count === 1 ? "one of the folder's items" : `${count} of the folder's items`}, so ${count === 1 ? "it was" : "they were"} not added.`;

/**
 * The grants a folder's entries are linked under: the workspace grant of the folder the user connected, or the
 * library's own grant for a Folder inside it. An entry neither covers (a link leading out of the folder) stays out.
 */
const ENTRY_ROLES = ["workspace", "home"] as const;

export type AdoptAnswer = "adopt" | "connect" | null;

export type FolderPromptStep =
  | { step: "adopt"; folderPath: string; folderName: string; projectName: string }
  | { step: "name"; folderPath: string; folderName: string }
  | { step: "resources"; folderPath: string; folderName: string; filePath: string; fileName: string; entries: PathSelection[] };

export interface FolderPromptDeps {
  /** Creates a document with a free name in the folder and shows it in the editor; its path, or null when refused (already said). */
  createUnique(folder: string, name: string): Promise<{ path: string; fileName: string } | null>;
  readDirectory(path: string): Promise<{ children?: { path: string; type: string }[] }>;
  authorizationStatus(path: string, role: GrantRole): Promise<unknown>;
  changeMetadata(path: string, change: (metadata: DocumentData) => DocumentData): Promise<unknown>;
  recordUndo(entry: ResourceAddEntry, message: string): void;
  /** Runs a change whose Undo entry is recorded at its end; Undo meanwhile waits for it. */
  recording(work: () => Promise<void>): Promise<void>;
  newId(): string;
  now(): Date;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

export const attachedFolderText = (count: number) => `Attached ${count} ${count === 1 ? "resource" : "resources"}; files stay where they are`;

export class FolderPrompts {
  /** The question shown now, if any. */
  readonly shown: StateCell<FolderPromptStep | null> = createStateCell<FolderPromptStep | null>(null);
  readonly busy: StateCell<boolean> = createStateCell(false);
  #queue: { folderPath: string; folderName: string }[] = [];
  #adopting: { answer: (choice: AdoptAnswer) => void; interrupted: FolderPromptStep | null } | null = null;

  constructor(private readonly deps: FolderPromptDeps) {}

  /** Asks whether the folder moves into the Project or is connected where it is; null when cancelled. */
  askToAdopt(folderPath: string, folderName: string, projectName: string): Promise<AdoptAnswer> {
    // A newer question replaces an unanswered one, which counts as cancelled.
    const previous = this.#adopting;
    const interrupted = previous === null ? this.shown.get() : previous.interrupted;
    previous?.answer(null);
    return new Promise((answer) => {
      this.#adopting = { answer, interrupted };
      this.shown.update(() => ({ step: "adopt", folderPath, folderName, projectName }));
    });
  }

  /** Answers the move question; the question it interrupted comes back. */
  answerAdopt(choice: AdoptAnswer): void {
    const adopting = this.#adopting;
    if (adopting === null) return;
    this.#adopting = null;
    this.shown.update(() => adopting.interrupted);
    if (adopting.interrupted === null) this.#next();
    adopting.answer(choice);
  }

  /** Queues the naming question for each folder not already waiting or shown. */
  askToName(folders: readonly { folderPath: string; folderName: string }[]): void {
    const current = this.shown.get();
    for (const folder of folders) {
      const waiting = this.#queue.some((queued) => queued.folderPath === folder.folderPath) || current?.folderPath === folder.folderPath;
      if (!waiting) this.#queue.push(folder);
    }
    if (current === null && this.#adopting === null) this.#next();
  }

  /** Names the folder's first document; its other entries are then offered as resources. */
  async create(name: string): Promise<void> {
    const prompt = this.shown.get();
    if (prompt?.step !== "name" || this.busy.get()) return;
    await this.#busyWhile(async () => {
      let created: { path: string; fileName: string } | null;
      try {
        created = await this.deps.createUnique(prompt.folderPath, name);
      } catch (error) {
        this.deps.log("Creating a folder's first file failed:", error);
        this.deps.showErrorToast(asNativeError(error, "create the file").message);
        return;
      }
      if (created === null) return;
      const entries = await this.#otherEntries(prompt.folderPath, created.path);
      if (entries.length === 0) this.#next();
      else this.shown.update(() => ({ ...prompt, step: "resources", filePath: created.path, fileName: created.fileName, entries }));
    });
  }

  /** Links the folder's entries that its grant covers to the new document's resources, where they lie. */
  async linkResources(): Promise<void> {
    const prompt = this.shown.get();
    if (prompt?.step !== "resources" || this.busy.get()) return;
    // The entry comes after the grant checks and the write: a Ctrl+Z meanwhile is meant for these links.
    await this.#busyWhile(() => this.deps.recording(() => this.#link(prompt)));
  }

  /** Links the covered entries and records the Undo entry. */
  async #link(prompt: Extract<FolderPromptStep, { step: "resources" }>): Promise<void> {
    let added: string[] = [];
    try {
      const granted = await this.#granted(prompt.entries);
      const outside = prompt.entries.length - granted.length;
      if (outside > 0) this.deps.showErrorToast(outsideGrantText(outside));
      if (granted.length === 0) {
        this.#next();
        return;
      }
      await this.deps.changeMetadata(prompt.filePath, (metadata) => {
        const merged = resourcesFromPaths(metadata.resources, granted, { createdAt: this.deps.now(), createId: () => this.deps.newId() });
        added = merged.added.map((resource) => resource.id);
        return added.length === 0 ? metadata : { ...metadata, resources: merged.resources as DocumentData["resources"] };
      });
    } catch (error) {
      this.deps.log("Adding a folder's files to Resources failed:", error);
      this.deps.showErrorToast(asNativeError(error, "add resources").message);
      return;
    }
    if (added.length === 0) this.deps.showErrorToast(RESOURCES_ALREADY_THERE);
    else this.deps.recordUndo({ type: "resourceAdd", undoId: this.deps.newId(), filePath: prompt.filePath, resourceIds: added }, attachedFolderText(added.length));
    this.#next();
  }

  /** Declines the question shown; the next folder waiting is asked. */
  dismiss(): void {
    if (this.#adopting !== null) this.answerAdopt(null);
    else if (!this.busy.get()) this.#next();
  }

  /** The entries a grant of the folder covers, each asked for as the path resolves now. */
  async #granted(entries: readonly PathSelection[]): Promise<PathSelection[]> {
    const covered = async (path: string) => {
      for (const role of ENTRY_ROLES) {
        const status = (await this.deps.authorizationStatus(path, role)) as { authorized?: unknown } | null;
        if (status?.authorized === true) return true;
      }
      return false;
    };
    const answers = await Promise.all(entries.map((entry) => covered(entry.path)));
    return entries.filter((_entry, index) => answers[index]);
  }

  async #otherEntries(folder: string, created: string): Promise<PathSelection[]> {
    try {
      const listing = await this.deps.readDirectory(folder);
      return (listing.children ?? [])
        .filter((node) => node.path !== created)
        .map((node) => ({ path: node.path, kind: node.type === "folder" ? "directory" : "file" }));
    } catch (error) {
      // The document is made; only the offer of its neighbours is lost.
      this.deps.log("Reading a folder's entries failed:", error);
      return [];
    }
  }

  async #busyWhile(work: () => Promise<void>): Promise<void> {
    this.busy.update(() => true);
    try {
      await work();
    } finally {
      this.busy.update(() => false);
    }
  }

  #next(): void {
    const folder = this.#queue.shift();
    this.shown.update(() => (folder === undefined ? null : { step: "name", ...folder }));
  }
}
