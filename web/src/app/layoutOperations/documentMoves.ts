// Moving documents into a Folder or a Project (sidebar drops, menus): each
// document is one native transaction that reloads the page, so several run
// as one journalled batch that continues after each reload. Undo replays the
// journal's records back to where each document came from. Documents kept
// by link outside the library, and reorders within one Folder, change only
// the lists.
import {
  continueFileMoveRun, loadFileMoveJournal, recordFileMove, saveFileMoveJournal, startFileMoveRun, type FileMoveJournal, type FileMoveStep,
} from "../../stores/fileMoves";
import { basename, isSameOrUnder, joinPath, parentPath } from "../../platform/paths";
import { foldersOf, isOrganized, projectsOf } from "./layoutRecords";
import {
  boardShowing, cardPlacementOf, checkNewName, folderHolding, isLibraryMarkdown, placeCard, placeInFolder, placeInProject, proposeFreeName, relistInFolder,
  type CardPlacement,
} from "./documentPlacement";
import { pendingMovedText, type LayoutClient, type LayoutOperation, type LayoutRunner, type MarkerCheck } from "./runner";
import { RENAME_FAILED, RESOURCES_MOVE_TOGETHER } from "../../stores/sidebar";

type Rec = Record<string, unknown>;

/** Where a document goes; `root` only when an undo puts it back at the library's top level. */
export type MoveTarget = { kind: "folder"; folderId: string; index?: number } | { kind: "project"; projectId: string } | { kind: "root" };

export interface NameRequest {
  name: string;
  /** "Folder" or "Project", and its name. */
  targetKind: "Folder" | "Project";
  targetName: string;
  proposed: string;
  check(name: string): Promise<string | null>;
}

export interface DocumentMoveDeps {
  runner: LayoutRunner;
  client: LayoutClient;
  state(): Rec;
  library(): string | null;
  now(): Date;
  /** The "Confirm folder move" dialog; true to proceed. */
  confirm(message: string): Promise<boolean>;
  /** The "File name already used" dialog; the chosen name, or null when cancelled. */
  askName(request: NameRequest): Promise<string | null>;
  /** Changes the page's state when only the lists change (the document is already there). */
  updateState(change: (record: Rec) => Rec): void;
  /** Records a change of the Folders' lists alone, which Undo puts back. */
  recordListMove(previous: { fileGroups: unknown; boards: unknown }, message?: string): void;
  /** The journal's finished run is shown (its undo toast) and kept in the history. */
  journalChanged(journal: FileMoveJournal): void;
  /** Runs a change whose Undo entry is recorded at its end; Undo meanwhile waits for it. */
  recording<T>(work: () => Promise<T>): Promise<T>;
  storage?: Storage;
}

type Outcome = "reloading" | "done";
/** Never settles: the page is reloading, and a batch must not go on before it has. */
const untilReload = () => new Promise<never>(() => undefined);

const kindWord = (target: MoveTarget) => (target.kind === "folder" ? "Folder" : "Project");
const movedMessage = (target: MoveTarget, count: number) =>
  target.kind === "folder"
    ? count === 1 ? "Moved file to another folder" : `Moved ${count} files to another folder`
    : count === 1 ? "Moved file into the Project" : `Moved ${count} files into the Project`;

const FILE_CHANGED = "The file changed before it could be moved.";

/** The first document moved into a Folder made for it: its own texts, and a failure says the Folder stays. */
function intoNewFolder(operation: LayoutOperation): LayoutOperation {
  return {
    ...operation,
    repairText: "Project folders need repair before the initial file can be moved.",
    missingText: "The new Folder could not be verified before moving its file.",
    movedLabel: "moving the initial file into its Folder",
    // The Folder's marker was made a moment ago: missing now, it needs repair even before Projects are organized.
    markers: (scan) =>
      operation.markers(scan).map(({ missingRefusal: _organizeFirst, ...check }) =>
        check.movedRepair ? { ...check, movedRepair: "The new marked Folder moved before its first file could be assigned. Restart Velmar after restoring its folder or marker." } : check,
      ),
    beforeSend: async (prepared) => {
      try {
        await operation.beforeSend?.(prepared);
      } catch (error) {
        if (error instanceof Error && error.message === FILE_CHANGED) throw new Error("The file changed before it could be moved into the new Folder.");
        throw error;
      }
    },
    failureText: (message) => `The Folder was created, but the file stayed where it was. ${message}`,
  };
}

interface Resolved {
  folderPath: string;
  name: string;
  marker: MarkerCheck | null;
}

export class DocumentMoves {
  constructor(private readonly deps: DocumentMoveDeps) {}

  /** Moves the documents into the target: one at once, several as a journalled batch. `intoNewFolder`: the target was just made for them. */
  async move(
    paths: readonly string[],
    target: Exclude<MoveTarget, { kind: "root" }>,
    options: { failurePrefix?: string; confirmed?: boolean; card?: CardPlacement; intoNewFolder?: boolean } = {},
  ): Promise<void> {
    const { deps } = this;
    const library = deps.library();
    const word = kindWord(target);
    const listsOnly = target.kind === "folder" ? paths.filter((path) => this.#onlyRelisted(path, target)) : [];
    const outside = paths.find((path) => !listsOnly.includes(path) && !isLibraryMarkdown(path, library));
    if (outside !== undefined || paths.length === 0) {
      deps.runner.refuse(`Only Markdown files inside the Velmar folder can move into a ${word}.`);
      return;
    }
    if (!options.confirmed && !(await this.confirmLeavingBoards(paths, target))) return;
    // The move is recorded only once its transaction is done: a Ctrl+Z meanwhile is meant for it.
    await this.deps.recording(() => this.#moveConfirmed(paths, target, options, listsOnly));
  }

  async #moveConfirmed(
    paths: readonly string[],
    target: Exclude<MoveTarget, { kind: "root" }>,
    options: { failurePrefix?: string; card?: CardPlacement; intoNewFolder?: boolean },
    listsOnly: readonly string[],
  ): Promise<void> {
    const { deps } = this;
    if (listsOnly.length > 0 && target.kind === "folder") {
      if (!this.#relist(listsOnly, target)) return;
      paths = paths.filter((path) => !listsOnly.includes(path));
      if (paths.length === 0) return;
    }
    if (paths.length === 1) {
      await this.#moveOne(paths[0]!, target, { batch: false, failurePrefix: options.failurePrefix, card: options.card, intoNewFolder: options.intoNewFolder });
      return;
    }
    const steps: FileMoveStep[] = paths.map((filePath, i) => ({
      filePath,
      to: target.kind === "folder" && target.index !== undefined ? { ...target, index: target.index + i } : target,
    }));
    saveFileMoveJournal(startFileMoveRun(loadFileMoveJournal(deps.storage), steps, movedMessage(target, paths.length)), deps.storage);
    await this.resume();
  }

  /**
   * Renames a document with a Resources folder where it lies (the library's
   * top level, a Folder or a Project's top level), its Resources folder with
   * it; Undo renames it back. Answers whether the page is reloading.
   */
  async rename(path: string, name: string): Promise<boolean> {
    const target = this.#container(path);
    if (target === null) {
      this.deps.runner.refuse(RESOURCES_MOVE_TOGETHER);
      return false;
    }
    return (await this.#moveOne(path, target, { batch: false, name, renaming: true })) === "reloading";
  }

  /** Where a document lies, as a move target: its Folder, the library's top level or its Project's top level. */
  #container(path: string): MoveTarget | null {
    const state = this.deps.state();
    const parent = parentPath(path);
    const holder = folderHolding(state, path);
    const folder = holder && foldersOf(state).find((f) => f.id === holder.id);
    if (folder && folder.folderPath === parent) return { kind: "folder", folderId: folder.id, index: holder!.index };
    if (parent === this.deps.library()) return { kind: "root" };
    const project = projectsOf(state).find((p) => p.folderPath !== "" && p.folderPath === parent);
    return project ? { kind: "project", projectId: project.id } : null;
  }

  /**
   * Continues a batch (or an undo) that a reload interrupted; nothing when none is running.
   * The journal records the run when it ends: Undo waits for that.
   */
  resume(): Promise<void> {
    return this.deps.recording(() => this.#continueRun());
  }

  #continueRun(): Promise<void> {
    return continueFileMoveRun({
      storage: this.deps.storage,
      performMove: async (step) => {
        const card = step.boardDrop as CardPlacement | undefined;
        if ((await this.#moveOne(step.filePath, step.to as MoveTarget, { batch: true, name: step.name, card })) === "reloading") await untilReload();
      },
      onFinished: (journal) => this.deps.journalChanged(journal),
    });
  }

  /**
   * Whether moving the document into the Folder changes only the lists: it
   * is kept by link outside the library, or it is reordered within the
   * Folder that already lists it.
   */
  #onlyRelisted(path: string, target: Extract<MoveTarget, { kind: "folder" }>): boolean {
    const library = this.deps.library();
    if (library === null || !isSameOrUnder(path, library)) return true;
    return target.index !== undefined && folderHolding(this.deps.state(), path)?.id === target.folderId;
  }

  #relist(paths: readonly string[], target: Extract<MoveTarget, { kind: "folder" }>): boolean {
    const { deps } = this;
    const before = deps.state();
    try {
      deps.updateState((record) => relistInFolder(record, paths, target.folderId, target.index));
    } catch (error) {
      deps.runner.refuse(error instanceof Error ? error.message : String(error));
      return false;
    }
    // A reorder within one Folder says nothing; a document that changed Folders gets the move's toast.
    const changedFolder = paths.some((path) => folderHolding(before, path)?.id !== target.folderId);
    deps.recordListMove({ fileGroups: before.fileGroups, boards: before.boards }, changedFolder ? movedMessage(target, paths.length) : undefined);
    return true;
  }

  /** Asks before a document leaves the board of its Folder; true to go on. */
  async confirmLeavingBoards(paths: readonly string[], target: MoveTarget): Promise<boolean> {
    const state = this.deps.state();
    for (const path of paths) {
      const holder = folderHolding(state, path);
      if (!holder || (target.kind === "folder" && holder.id === target.folderId)) continue;
      const board = boardShowing(state, holder.id, path);
      if (board === null) continue;
      const message =
        target.kind === "folder"
          ? `Moving this file to another folder will remove it from "${board}". Proceed?`
          : `Moving this file into the Project will remove it from "${board}". Proceed?`;
      return this.deps.confirm(message);
    }
    return true;
  }

  #resolve(target: MoveTarget): Resolved | null {
    const state = this.deps.state();
    if (target.kind === "root") {
      const library = this.deps.library();
      return library ? { folderPath: library, name: "Velmar", marker: null } : null;
    }
    if (target.kind === "folder") {
      const folder = foldersOf(state).find((f) => f.id === target.folderId);
      if (!folder?.folderPath) return null;
      return { folderPath: folder.folderPath, name: folder.name, marker: { kind: "Folder", id: folder.id, savedPath: folder.folderPath } };
    }
    const project = projectsOf(state).find((p) => p.id === target.projectId);
    if (!project?.folderPath) return null;
    return { folderPath: project.folderPath, name: project.name, marker: { kind: "Project", id: project.id, savedPath: project.folderPath } };
  }

  async #taken(folder: string, name: string): Promise<boolean> {
    return (await this.deps.client.pathExists(joinPath(folder, name))) === true;
  }

  async #moveOne(
    path: string,
    target: MoveTarget,
    options: { batch: boolean; name?: string; failurePrefix?: string; card?: CardPlacement; intoNewFolder?: boolean; renaming?: boolean },
  ): Promise<Outcome> {
    const { deps } = this;
    const state = deps.state();
    const word = kindWord(target);
    const resolved = this.#resolve(target);
    if (!resolved) {
      if (options.batch) deps.runner.refuse(`Couldn't move “${basename(path)}”: its destination is gone.`);
      else deps.runner.refuse(isOrganized(state) ? "That Project folder is not ready yet. Organize Projects first." : `Organize Projects before moving a file into this ${word}.`);
      return "done";
    }
    const name = options.name ?? basename(path);
    const destination = joinPath(resolved.folderPath, name);
    if (destination === path) {
      // Already there: only the lists change.
      try {
        if (target.kind === "folder") deps.updateState((record) => placeCard(placeInFolder(record, path, target.folderId, target.index), path, options.card));
        else if (target.kind === "project") deps.updateState((record) => placeInProject(record, path, resolved.folderPath));
      } catch (error) {
        deps.runner.refuse(error instanceof Error ? error.message : String(error));
      }
      return "done";
    }
    if (await this.#taken(resolved.folderPath, name)) {
      if (options.renaming) {
        deps.runner.refuse(RENAME_FAILED);
        return "done";
      }
      if (options.batch) {
        deps.runner.refuse(`Skipped “${name}”: ${resolved.name} already has a file with that name.`);
        return "done";
      }
      const taken = (candidate: string) => this.#taken(resolved.folderPath, candidate);
      const chosen = await deps.askName({
        name,
        targetKind: word,
        targetName: resolved.name,
        proposed: await proposeFreeName(name, taken, deps.now),
        check: (candidate) => checkNewName(candidate, name, taken),
      });
      return chosen === null ? "done" : this.#moveOne(path, target, { ...options, name: chosen.trim() });
    }
    const operation = await this.#operation(path, destination, target, resolved, options.card);
    const prefix = options.failurePrefix;
    const prefixed = prefix ? { ...operation, failureText: (message: string) => `${prefix} ${message}` } : operation;
    const committed = await deps.runner.run(options.intoNewFolder ? intoNewFolder(prefixed) : prefixed);
    // The page reloads to read what was committed (nothing is saved meanwhile) and offers the move's
    // Undo from the journal: until then Undo waits, or an undo now could be lost with the page.
    if (committed) void deps.recording(untilReload);
    return committed ? "reloading" : "done";
  }

  async #operation(path: string, destination: string, target: MoveTarget, resolved: Resolved, card?: CardPlacement): Promise<LayoutOperation> {
    const { deps } = this;
    const library = deps.library()!;
    const word = kindWord(target);
    const hasResources = (await deps.client.managedResourceFolder(path)) != null;
    const stem = (p: string) => p.replace(/\.[^./]*$/, "");
    const holder = folderHolding(deps.state(), path);
    const from: MoveTarget | undefined = holder
      ? { kind: "folder", folderId: holder.id, index: holder.index }
      : parentPath(path) === library
        ? { kind: "root" }
        : (() => {
            const project = projectsOf(deps.state()).find((p) => p.folderPath !== "" && p.folderPath === parentPath(path));
            return project ? { kind: "project" as const, projectId: project.id } : undefined;
          })();
    const fromBoard = holder ? cardPlacementOf(deps.state(), holder.id, path) : undefined;
    let sourceToken = "";
    // A new name in the same folder: the remaps carry every list along, nothing else changes.
    const renaming = parentPath(destination) === parentPath(path);
    return {
      label: hasResources ? "moving a document and its Resources" : target.kind === "folder" ? "moving the file between Folders" : "moving the file into its Project",
      movedLabel: `moving the file into its ${word}`,
      repairText: hasResources ? "Project folders need repair before this document can move." : "Project folders need repair before this file can be moved.",
      missingText: `The destination ${word} marker needs repair before a file can be moved into it.`,
      publishingText: "Wait for the current publishing action before moving this file.",
      transferText: (what) => `Wait for ${what} to finish before moving this file.`,
      markers: () => {
        if (!resolved.marker) return [];
        // Before Projects are organized a moved marker cannot be reconciled by reloading, and a missing one only means "organize first".
        if (isOrganized(deps.state())) return [resolved.marker];
        return [{ ...resolved.marker, movedRepair: pendingMovedText(word), missingRefusal: `Organize Projects before moving a file into this ${word}.` }];
      },
      remaps: () => [{ fromPath: path, toPath: destination }, ...(hasResources ? [{ fromPath: stem(path), toPath: stem(destination) }] : [])],
      change: (record) => {
        if (renaming) return record;
        if (target.kind === "folder") return placeCard(placeInFolder(record, destination, target.folderId, target.index), destination, card);
        if (target.kind === "project") return placeInProject(record, destination, resolved.folderPath);
        return record;
      },
      beforeSend: async () => {
        await deps.client.readDirectory(parentPath(path), { includeHidden: true });
        sourceToken = deps.client.entryTokens.get(path) ?? "";
        if (sourceToken === "") throw new Error(hasResources ? "The source document changed. Try again." : FILE_CHANGED);
      },
      send: (prepared) => {
        const scanned = target.kind === "folder" ? prepared.scan.groups.find((g) => g.id === target.folderId) : target.kind === "project" ? prepared.scan.projects.find((p) => p.id === target.projectId) : null;
        const parentToken = target.kind === "root" ? prepared.scan.rootEntryToken : scanned?.entryToken;
        if (!parentToken) throw new Error(hasResources ? "The destination Folder changed. Try again." : `The destination ${word} marker needs repair before a file can be moved into it.`);
        return deps.client.relocateFileWithAppStateV1({
          rootPath: library,
          sourcePath: path,
          destinationPath: destination,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedEntryToken: sourceToken,
          expectedDestinationParentPath: resolved.folderPath,
          expectedDestinationParentEntryToken: parentToken,
          expectedDestinationGroupId: target.kind === "folder" ? target.folderId : null,
          expectedDestinationProjectId: target.kind === "project" ? target.projectId : null,
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        });
      },
      committed: () => {
        const record = {
          fromPath: path,
          toPath: destination,
          ...(from ? { from, fromIndex: from.kind === "folder" ? from.index : undefined } : {}),
          ...(from && fromBoard ? { fromBoard } : {}),
        };
        const message = renaming ? `Renamed to ${basename(destination)}` : movedMessage(target, 1);
        saveFileMoveJournal(recordFileMove(loadFileMoveJournal(deps.storage), record, message), deps.storage);
      },
    };
  }
}
