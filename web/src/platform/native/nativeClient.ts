// The page's one client of the native commands. It remembers, per path, the
// last revision and entry token the native side reported and the page's own
// recent writes, so saves carry preconditions and watchers can skip our echoes.
import type { ArgsParam, CommandArgs, CommandName } from "../shell";
import { appConfigDir, getCurrentWebview, getCurrentWindow, invoke as shellInvoke } from "../shell";
import type { DragDropEvent } from "../shell";
import { CloseRequestedEvent, CLOSE_REQUESTED_EVENT, type NativeWindow } from "../shell/window";
import { homeDir } from "../shell/path";
import { asNativeError, type NativeClientError } from "./nativeError";
import { isLockedPath } from "./lockedNames";
import { pathMover } from "../paths";
import { listenNativeEvent } from "../nativeEvents";

export const RECENT_WRITE_MS = 2_000;
export const WATCH_EVENT = "velmar-native-watch-event";

export type WritePrecondition = { kind: "match"; revision: string } | { kind: "absent" };

export interface TextSnapshot {
  text: string;
  revision: string;
}
export interface TransferSnapshot {
  sourcePath: string;
  text: string;
  revision: string;
}
/** A note's front-matter block (empty when it has none), all the export plan needs of its text. */
export interface TransferHead {
  sourcePath: string;
  head: string;
  revision: string;
}
/** The most paths one batch read may ask for (the core's own bound). */
export const SNAPSHOT_BATCH_PATHS = 1000;
export interface WriteReceipt {
  revision: string;
  modifiedAt?: number | string;
  entryToken?: string;
}
export interface DirectoryNode {
  name: string;
  path: string;
  type: string;
  entryToken?: string;
  children?: DirectoryNode[];
}
export interface EntryMoveResult {
  newPath: string;
  entryToken?: string;
  [member: string]: unknown;
}
export interface PendingOpenPaths {
  paths: string[];
  dropped: number;
}
export interface WatchPayload {
  watchId?: string;
  /** One pass's changes, in the core's order. */
  events?: unknown;
  error?: { message?: string } | string;
}

// Commands whose argument object the caller builds whole.
/** The purpose a grant serves, as the core names it. */
export type GrantRole = CommandArgs<"authorization_status">["role"];
type Spread<N extends CommandName> = CommandArgs<N>;

let watchCounter = 0;
function newWatchId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  watchCounter += 1;
  return `watch_${Date.now().toString(36)}_${watchCounter.toString(36)}`;
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
}

const transferReadInvalid = (shape: string) =>
  asNativeError(new Error(`Native transfer read returned an invalid ${shape}.`), "read transfer Markdown");

/** A head line's JSON entry as read, or null when it is not a head's: its block missing stands for a note without front matter. */
function headEntry(entry: Record<string, unknown>): TransferHead | NativeClientError | null {
  if (entry.error !== undefined) return asNativeError(entry.error, "read transfer Markdown");
  const { sourcePath, revision, head = "" } = entry;
  if (typeof sourcePath !== "string" || typeof revision !== "string" || typeof head !== "string") return null;
  return { sourcePath, revision, head };
}

function optionalString(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** A map that counts its changes, so that what was worked out from it earlier is known to hold still. */
class CountedMap<K, V> extends Map<K, V> {
  changes = 0;

  override set(key: K, value: V): this {
    this.changes += 1;
    return super.set(key, value);
  }

  override delete(key: K): boolean {
    this.changes += 1;
    return super.delete(key);
  }

  override clear(): void {
    this.changes += 1;
    super.clear();
  }
}

type Moves = readonly { fromPath: string; toPath: string }[];

/** Each remembered entry that a move takes elsewhere: its key, where it goes and its value. */
function movedEntries<V>(map: Map<string, V>, follow: (path: string) => string): (readonly [string, string, V])[] {
  const moved: (readonly [string, string, V])[] = [];
  for (const [key, value] of map) {
    const to = follow(key);
    if (to !== key) moved.push([key, to, value]);
  }
  return moved;
}

export class NativeClient {
  readonly revisions: Map<string, string> = new CountedMap<string, string>();
  readonly entryTokens: Map<string, string> = new CountedMap<string, string>();
  readonly recentWrites: Map<string, number> = new CountedMap<string, number>();
  /** Locked files the user chose to lock for this computer only, though they also open with other keys. */
  readonly #otherKeysDropped = new Set<string>();

  /** The bridge's own promise: failures arrive unmapped. */
  invoke<N extends CommandName>(command: N, ...args: ArgsParam<N>): Promise<unknown> {
    return shellInvoke(command, ...args);
  }

  // Plain wrappers: one command each, result unchanged.
  authorizationStatus(path: string, role: GrantRole) { return this.invoke("authorization_status", { path, role }); }
  listNativeGrants() { return this.invoke("list_native_grants"); }
  pickWorkspaceGrants() { return this.invoke("pick_workspace_grants"); }
  pickHomeGrant() { return this.invoke("pick_home_grant"); }
  pickBackupDestinationGrant() { return this.invoke("pick_backup_destination_grant"); }
  pickBackupFolderGrant() { return this.invoke("pick_backup_folder_grant"); }
  pickSingleFileGrant() { return this.invoke("pick_single_file_grant"); }
  pickDocumentDestinationGrant() { return this.invoke("pick_document_destination_grant"); }
  pickLocalResourceGrant(options: { folder?: boolean } = {}) { return this.invoke("pick_local_resource_grant", { folder: options.folder === true }); }
  pickTransferExportDestinationGrant() { return this.invoke("pick_transfer_export_destination_grant"); }
  pickTransferArchiveGrant() { return this.invoke("pick_transfer_archive_grant"); }
  pickTransferImportParentGrant() { return this.invoke("pick_transfer_import_parent_grant"); }
  managedResourceFolder(documentPath: string) { return this.invoke("managed_resource_folder", { documentPath }); }
  /** Whether the document has a managed Resources folder: the core answers its path, or null without one. */
  async hasManagedResourceFolder(documentPath: string): Promise<boolean> {
    const folder = await this.managedResourceFolder(documentPath);
    return typeof folder === "string" && folder !== "";
  }
  duplicateConversationCompanion(sourcePath: string, destinationPath: string) { return this.invoke("duplicate_conversation_companion", { sourcePath, destinationPath }); }
  acceptResourceDrop(paths: readonly string[], documentPath?: string, action?: string) {
    return this.invoke("accept_resource_drop", {
      paths: [...paths],
      ...(documentPath !== undefined ? { documentPath } : {}),
      ...(action !== undefined ? { action } : {}),
    });
  }
  pathExists(path: string) { return this.invoke("path_exists_v2", { path }); }
  /** The paths of the list known to be gone from the disk (never one merely unreadable or outside the grants). */
  async findGonePaths(paths: readonly string[]): Promise<string[]> {
    const gone = await this.invoke("find_gone_paths_v1", { paths: [...paths] });
    return Array.isArray(gone) ? gone.filter((path): path is string => typeof path === "string") : [];
  }
  createDirectory(path: string) { return this.invoke("create_directory_v2", { path }); }
  scanProjectLayoutMarkers(rootPath: string) { return this.invoke("scan_project_layout_markers_v1", { rootPath }); }
  recoverProjectLayoutTransactions(rootPath: string) { return this.invoke("recover_project_layout_transactions_v1", { rootPath }); }
  organizeProjectLayoutV1(args: Spread<"organize_project_layout_v1">) { return this.invoke("organize_project_layout_v1", { ...args }); }
  relocateGroupDirectoryV2(args: Spread<"relocate_group_directory_v2">) { return this.invoke("relocate_group_directory_v2", { ...args }); }
  relocateProjectDirectoryV2(args: Spread<"relocate_project_directory_v2">) { return this.invoke("relocate_project_directory_v2", { ...args }); }
  adoptProjectLayoutPathsV1(args: Spread<"adopt_project_layout_paths_v1">) { return this.invoke("adopt_project_layout_paths_v1", { ...args }); }
  revealInFileManager(path: string) { return this.invoke("show_in_finder", { path }); }
  createBackup(filePaths: string[], destination: string) { return this.invoke("create_backup_v2", { filePaths, destination }); }
  backupFolderUsage(path: string) { return this.invoke("backup_folder_usage_v1", { path }); }
  fileSizes(paths: string[]) { return this.invoke("file_sizes_v1", { paths }); }
  exportTransferArchiveV1(args: Spread<"export_transfer_archive_v1">) { return this.invoke("export_transfer_archive_v1", { ...args }); }
  inspectTransferArchiveV1(archivePath: string) { return this.invoke("inspect_transfer_archive_v1", { archivePath }); }
  applyTransferArchiveV1(args: Spread<"apply_transfer_archive_v1">) { return this.invoke("apply_transfer_archive_v1", { ...args }); }
  cancelBackup() { return this.invoke("cancel_backup"); }
  filesModifiedSince(filePaths: string[], sinceTimestamp: number) { return this.invoke("check_files_modified_since", { filePaths, sinceTimestamp }); }
  openWebUrl(url: string, background: boolean) { return this.invoke("open_url", { url, background }); }
  setSkoolMenuState(enabled: boolean) { return this.invoke("skool_set_menu_state", { enabled }); }
  setBubbleFeed(feed: string) { return this.invoke("bubble_set_feed", { feed }); }
  bubbleEnabled() { return this.invoke("bubble_enabled"); }
  setBubbleEnabled(enabled: boolean) { return this.invoke("bubble_set_enabled", { enabled }); }
  cloudRequest(route: string, method: string, params: Record<string, unknown> = {}, body?: unknown) {
    return this.invoke("cloud_request", { route, method, params: { ...params }, body: body ?? null });
  }
  cloudStatus() { return this.invoke("cloud_status"); }
  cloudSignOut() { return this.invoke("cloud_sign_out"); }
  cloudAccountStatus() { return this.invoke("cloud_account_status"); }
  cloudAccountStart() { return this.invoke("cloud_account_start"); }
  cloudAccountCancel(attemptId: string) { return this.invoke("cloud_account_cancel", { attemptId }); }
  cloudAccountSessions() { return this.invoke("cloud_account_sessions"); }
  cloudAccountRevokeSession(sessionId: string) { return this.invoke("cloud_account_revoke_session", { sessionId }); }
  cloudAccountSessionAction() { return this.invoke("cloud_account_session_action"); }
  cloudAccountCancelSessionAction(attemptId: string) { return this.invoke("cloud_account_cancel_session_action", { attemptId }); }
  cloudAccountIdentityRequest(request: Record<string, unknown>) { return this.invoke("cloud_account_identity_request", { request }); }
  publicationStatus() { return this.invoke("publication_status"); }
  publicationPrepareConnection() { return this.invoke("publication_prepare_connection"); }
  publicationCheckConnection() { return this.invoke("publication_check_connection"); }
  publicationPublish(input: Record<string, unknown>) { return this.invoke("publication_publish", { input }); }
  publicationList(cursor?: string | null) { return this.invoke("publication_list", { cursor }); }
  publicationRevoke(publicationId: string, version: number) { return this.invoke("publication_revoke", { publicationId, version }); }
  openLocalResource(path: string, background: boolean, audioPlayer?: string) {
    return this.invoke("open_local_resource", { path, background, ...(audioPlayer !== undefined ? { audioPlayer } : {}) });
  }
  listAudioPlayers() { return this.invoke("audio_player_list"); }

  async readTextSnapshot(path: string): Promise<TextSnapshot> {
    let snapshot: Record<string, unknown>;
    try {
      snapshot = asRecord(await this.invoke(isLockedPath(path) ? "locked_file_read" : "read_text_file_with_revision", { path }));
    } catch (error) {
      throw asNativeError(error, "read");
    }
    // A malformed answer is a failed read: caching it would send a wrong precondition later.
    if (typeof snapshot.text !== "string" || typeof snapshot.revision !== "string") {
      throw asNativeError(new Error("Native read returned an invalid snapshot."), "read");
    }
    this.revisions.set(path, snapshot.revision);
    return snapshot as unknown as TextSnapshot;
  }

  /**
   * The revision a read of `path` would give, without its text: enough to
   * tell the echo of the page's own save from another program's write. Not
   * noted as known, since the page has not seen the text it stands for.
   */
  async readTextRevision(path: string): Promise<string> {
    let answer: Record<string, unknown>;
    try {
      answer = asRecord(await this.invoke("read_text_file_revision", { path }));
    } catch (error) {
      throw asNativeError(error, "read");
    }
    if (typeof answer.revision !== "string") throw asNativeError(new Error("Native read returned an invalid revision."), "read");
    return answer.revision;
  }

  async readTextFile(path: string): Promise<string> {
    return (await this.readTextSnapshot(path)).text;
  }

  async writeTextSnapshot(path: string, contents: string, precondition: WritePrecondition): Promise<WriteReceipt> {
    let receipt: WriteReceipt;
    try {
      receipt = (
        isLockedPath(path)
          ? await this.invoke("locked_file_write", { path, contents, precondition, ...(this.#otherKeysDropped.has(path) ? { dropOtherRecipients: true } : {}) })
          : await this.invoke("write_text_file_with_revision", { path, contents, precondition })
      ) as WriteReceipt;
    } catch (error) {
      throw asNativeError(error, "write");
    }
    return this.#ownWrite(path, receipt);
  }

  /**
   * Saves a plain text file by its changed stretch alone, in UTF-16 offsets
   * of `baseLength` characters it held at `revision`; the core writes the
   * whole new text as any save does.
   */
  async patchTextSnapshot(path: string, baseLength: number, change: { from: number; to: number; insert: string }, revision: string): Promise<WriteReceipt> {
    let receipt: WriteReceipt;
    try {
      receipt = (await this.invoke("patch_text_file_with_revision", { path, revision, baseLength, ...change })) as WriteReceipt;
    } catch (error) {
      throw asNativeError(error, "write");
    }
    return this.#ownWrite(path, receipt);
  }

  async writeTextFile(path: string, contents: string): Promise<WriteReceipt> {
    let revision = this.revisions.get(path);
    if (revision === undefined) {
      try {
        revision = (await this.readTextSnapshot(path)).revision;
      } catch (error) {
        if (asNativeError(error).code !== "missing") throw error;
      }
    }
    return this.writeTextSnapshot(path, contents, this.preconditionFor(revision));
  }

  /** The precondition for a write expecting `revision` (none known: the file must not exist). */
  preconditionFor(revision: string | undefined): WritePrecondition {
    return revision === undefined ? { kind: "absent" } : { kind: "match", revision };
  }

  async createTextFileExclusive(path: string, contents: string): Promise<WriteReceipt> {
    const receipt = (await this.invoke(isLockedPath(path) ? "locked_file_create_exclusive" : "create_text_file_exclusive", { path, contents })) as WriteReceipt;
    this.#rememberOwnWrite(path, receipt);
    return receipt;
  }

  async readDirectory(path: string, options: { includeHidden?: boolean } = {}): Promise<DirectoryNode> {
    const reply = await this.invoke("read_directory_v2", { path, includeHidden: options.includeHidden === true });
    // The core answers the folder's entries; callers get the folder itself with them as its children.
    const tree: DirectoryNode = Array.isArray(reply)
      ? { name: path.slice(path.lastIndexOf("/") + 1), path, type: "folder", children: reply as DirectoryNode[] }
      : (reply as DirectoryNode);
    const visit = (node: DirectoryNode | undefined) => {
      if (!node || typeof node !== "object") return;
      if (typeof node.path === "string" && typeof node.entryToken === "string") this.entryTokens.set(node.path, node.entryToken);
      if (Array.isArray(node.children)) node.children.forEach(visit);
    };
    visit(tree);
    return tree;
  }

  renameEntry(path: string, newName: string, fallbackToken?: string): Promise<EntryMoveResult> {
    return this.#moveLike("rename_entry_v2", path, { newName }, fallbackToken);
  }

  moveEntry(path: string, destinationPath: string, fallbackToken?: string): Promise<EntryMoveResult> {
    return this.#moveLike("move_entry_v2", path, { destinationPath }, fallbackToken);
  }

  async #moveLike<N extends "move_entry_v2" | "rename_entry_v2">(command: N, path: string, extra: Omit<CommandArgs<N>, "path" | "expectedEntryToken">, fallbackToken?: string): Promise<EntryMoveResult> {
    const expectedEntryToken = this.entryTokens.get(path) ?? fallbackToken ?? null;
    const args = { path, ...extra, expectedEntryToken } as CommandArgs<N>;
    const result = (await this.invoke<N>(command, ...([args] as ArgsParam<N>))) as EntryMoveResult;
    this.remapPath(path, result.newPath);
    if (typeof result.entryToken === "string") this.entryTokens.set(result.newPath, result.entryToken);
    return result;
  }

  async createProjectDirectoryV2(args: Spread<"create_project_directory_v2">) { return this.#withNewEntry(await this.invoke("create_project_directory_v2", { ...args })); }
  async createGroupDirectoryV2(args: Spread<"create_group_directory_v2">) { return this.#withNewEntry(await this.invoke("create_group_directory_v2", { ...args })); }
  async adoptGroupDirectoryV2(args: Spread<"adopt_group_directory_v2">) { return this.#withNewEntry(await this.invoke("adopt_group_directory_v2", { ...args })); }

  #withNewEntry(result: unknown): unknown {
    const entry = asRecord(asRecord(result).entry);
    if (typeof entry.newPath === "string" && typeof entry.entryToken === "string") this.entryTokens.set(entry.newPath, entry.entryToken);
    return result;
  }

  async deleteProjectDirectoryV2(args: Spread<"delete_project_directory_v2">) {
    const result = await this.invoke("delete_project_directory_v2", { ...args });
    const deleted = optionalString(asRecord(asRecord(result).project).deletedPath);
    if (deleted !== undefined) this.forgetPath(deleted);
    return result;
  }

  async deleteGroupDirectoryV2(args: Spread<"delete_group_directory_v2">) {
    const result = await this.invoke("delete_group_directory_v2", { ...args });
    const deleted = optionalString(asRecord(asRecord(result).group).deletedPath);
    if (deleted !== undefined) this.forgetPath(deleted);
    return result;
  }

  async relocateFileWithAppStateV1(args: Spread<"relocate_file_with_app_state_v1">) {
    const result = await this.invoke("relocate_file_with_app_state_v1", { ...args });
    const { oldPath, newPath, entryToken } = asRecord(result);
    if (typeof oldPath === "string" && typeof newPath === "string") {
      this.remapPath(oldPath, newPath);
      if (typeof entryToken === "string") this.entryTokens.set(newPath, entryToken);
    }
    return result;
  }

  /** With `mentioning`, only the files that may hold one of those paths: any with front matter, or naming one as it is. */
  async listTransferMarkdownInventory(rootPath: string, mentioning?: readonly string[]): Promise<string[]> {
    let result: unknown;
    try {
      result = await this.invoke("list_transfer_markdown_inventory_v1", mentioning ? { rootPath, mentioning: [...mentioning] } : { rootPath });
    } catch (error) {
      throw asNativeError(error, "list transfer Markdown");
    }
    if (!Array.isArray(result) || !result.every((p) => typeof p === "string")) {
      throw asNativeError(new Error("Native transfer inventory returned an invalid path list."), "list transfer Markdown");
    }
    return result;
  }

  /**
   * Transfer snapshots of many files, one entry per path in order: its
   * snapshot, or its own failure mapped as the single read maps it. A few
   * commands carry them all; each answers as many as its size bound allows.
   */
  readTransferMarkdownSnapshots(paths: readonly string[]): Promise<Array<TransferSnapshot | NativeClientError>> {
    return this.#transferReads("read_transfer_markdown_snapshots_v1", paths, (answer, asked) =>
      this.#checkedTransferReads(Array.isArray(answer) ? answer : [], asked, (entry) => (typeof entry.text === "string" ? { text: entry.text } : null)));
  }

  /**
   * As readTransferMarkdownSnapshots, with each note's front-matter block in
   * place of its text: empty for a note without one.
   */
  readTransferMarkdownHeads(paths: readonly string[]): Promise<Array<TransferHead | NativeClientError>> {
    return this.#transferReads("read_transfer_markdown_heads_v1", paths, (answer, asked) => this.#headReads(answer, asked));
  }

  /**
   * The Markdown under a root, with the head read of as many of the listed
   * paths, from the first on, as the core's bound on texts allowed: the
   * rest are for readTransferMarkdownHeads.
   */
  async listTransferMarkdownHeads(rootPath: string): Promise<{ paths: string[]; heads: Array<TransferHead | NativeClientError> }> {
    let result: unknown;
    try {
      result = await this.invoke("list_transfer_markdown_inventory_v1", { rootPath, heads: true });
    } catch (error) {
      throw asNativeError(error, "list transfer Markdown");
    }
    const { paths } = asRecord(result);
    if (!Array.isArray(paths) || !paths.every((p) => typeof p === "string")) {
      throw asNativeError(new Error("Native transfer inventory returned an invalid path list."), "list transfer Markdown");
    }
    return { paths, heads: this.#headReads(result, paths) };
  }

  /**
   * The head batch's answer, a line per path answered in order, read in one
   * pass: a bare revision is a note without front matter at the path asked
   * for, any other line the JSON of its entry. A fault of the list (no
   * text, a line cut short or not JSON, more lines than paths) answers
   * before a refused entry, and the revisions are remembered only once the
   * list holds, up to a refused entry.
   */
  #headReads(answer: unknown, asked: readonly string[]): Array<TransferHead | NativeClientError> {
    const lines = asRecord(answer).lines;
    if (typeof lines !== "string") throw transferReadInvalid("snapshot list");
    const out: Array<TransferHead | NativeClientError> = [];
    let refused = -1;
    for (let at = 0; at < lines.length; ) {
      const end = lines.indexOf("\n", at);
      if (end < 0 || out.length === asked.length) throw transferReadInvalid("snapshot list");
      if (lines.charCodeAt(at) !== 123 /* { */) {
        out.push({ sourcePath: asked[out.length]!, revision: lines.slice(at, end), head: "" });
      } else {
        let entry: unknown;
        try {
          entry = JSON.parse(lines.slice(at, end));
        } catch {
          throw transferReadInvalid("snapshot list");
        }
        const read = headEntry(asRecord(entry));
        if (read === null && refused < 0) refused = out.length;
        out.push(read ?? transferReadInvalid("snapshot"));
      }
      at = end + 1;
    }
    const held = refused < 0 ? out.length : refused;
    for (let i = 0; i < held; i++) {
      const read = out[i]!;
      if (read instanceof Error) continue;
      this.revisions.set(read.sourcePath, read.revision);
      if (read.sourcePath !== asked[i]) this.revisions.set(asked[i]!, read.revision);
    }
    if (refused >= 0) throw transferReadInvalid("snapshot");
    return out;
  }

  /** Reads `paths` a batch at a time, asking again after the last path each answer covered. */
  async #transferReads<R>(
    command: "read_transfer_markdown_snapshots_v1" | "read_transfer_markdown_heads_v1",
    paths: readonly string[],
    read: (answer: unknown, asked: readonly string[]) => R[],
  ): Promise<R[]> {
    const out: R[] = [];
    while (out.length < paths.length) {
      const asked = paths.slice(out.length, out.length + SNAPSHOT_BATCH_PATHS);
      let answer: unknown;
      try {
        answer = await this.invoke(command, { paths: asked });
      } catch (error) {
        throw asNativeError(error, "read transfer Markdown");
      }
      const answered = read(answer, asked);
      if (answered.length === 0) throw transferReadInvalid("snapshot list");
      out.push(...answered);
    }
    return out;
  }

  /** Each entry checked against the path asked for in its place; each revision read is remembered. */
  #checkedTransferReads<T extends object>(
    entries: unknown[],
    asked: readonly string[],
    content: (entry: Record<string, unknown>) => T | null,
  ): Array<({ sourcePath: string; revision: string } & T) | NativeClientError> {
    if (entries.length > asked.length) throw transferReadInvalid("snapshot list");
    return entries.map((value, i) => {
      const entry = asRecord(value);
      const path = asked[i]!;
      if (entry.path !== path) throw transferReadInvalid("snapshot list");
      if (entry.error !== undefined) return asNativeError(entry.error, "read transfer Markdown");
      const read = content(entry);
      if (typeof entry.sourcePath !== "string" || typeof entry.revision !== "string" || read === null) throw transferReadInvalid("snapshot");
      this.revisions.set(entry.sourcePath, entry.revision);
      if (entry.sourcePath !== path) this.revisions.set(path, entry.revision);
      return { sourcePath: entry.sourcePath, revision: entry.revision, ...read };
    });
  }

  async takePendingOpenPaths(): Promise<PendingOpenPaths> {
    const result = await this.invoke("take_pending_open_paths");
    // Only path texts are opened: anything else in the list has no path to open.
    const paths = (list: unknown) => (Array.isArray(list) ? list.filter((path): path is string => typeof path === "string" && path !== "") : []);
    if (Array.isArray(result)) return { paths: paths(result), dropped: 0 };
    const record = asRecord(result);
    return { paths: paths(record.paths), dropped: typeof record.dropped === "number" ? record.dropped : 0 };
  }

  rememberTextRevision(path: string, revision: string): void {
    this.revisions.set(path, revision);
    this.recentWrites.set(path, Date.now() + RECENT_WRITE_MS);
  }

  /** From now on saves of this locked file may leave out the other keys it opens with. */
  dropOtherRecipients(path: string): void {
    this.#otherKeysDropped.add(path);
  }

  forgetPath(path: string): void {
    this.revisions.delete(path);
    this.entryTokens.delete(path);
  }

  remapPath(oldPath: string, newPath: string): void {
    this.remapPaths([{ fromPath: oldPath, toPath: newPath }]);
  }

  /** Every remembered path at or under a move's `fromPath` follows the longest such move: one pass over what is remembered for all of them. */
  remapPaths(moves: Moves): void {
    this.planRemap(moves)();
  }

  /**
   * `remapPaths` worked out now and made when called: a page that knows of moves before they are committed works them
   * out while the core commits. What was remembered or forgotten meanwhile is worked out again when it is made.
   */
  planRemap(moves: Moves): () => void {
    const follow = pathMover(moves);
    const plans = ([this.revisions, this.entryTokens, this.recentWrites] as CountedMap<string, unknown>[]).map((map) => ({
      map,
      at: map.changes,
      moved: movedEntries(map, follow),
    }));
    return () => {
      for (const { map, at, moved } of plans) {
        const now = map.changes === at ? moved : movedEntries(map, follow);
        for (const [key] of now) map.delete(key);
        for (const [, to, value] of now) map.set(to, value);
      }
    };
  }

  isRecentWrite(path: string): boolean {
    const expiry = this.recentWrites.get(path);
    if (expiry === undefined) return false;
    if (expiry > Date.now()) return true;
    this.recentWrites.delete(path);
    return false;
  }

  #ownWrite(path: string, receipt: WriteReceipt): WriteReceipt {
    if (typeof asRecord(receipt).revision !== "string") {
      // The file was written, but its new revision is unknown: forget the old one so the next save re-reads.
      this.forgetPath(path);
      throw asNativeError(new Error("Native write returned an invalid receipt."), "write");
    }
    this.#rememberOwnWrite(path, receipt);
    return receipt;
  }

  #rememberOwnWrite(path: string, receipt: WriteReceipt): void {
    this.revisions.set(path, receipt.revision);
    if (typeof receipt.entryToken === "string") this.entryTokens.set(path, receipt.entryToken);
    this.recentWrites.set(path, Date.now() + RECENT_WRITE_MS);
  }

  /** Starts a native watch, told of changes a batch at a time; the returned function stops it once. */
  async watch(paths: string | readonly string[], onEvents: (events: readonly unknown[]) => void, options: { recursive?: boolean } = {}): Promise<() => void> {
    const watchId = newWatchId();
    let stopped = false;
    const stopListening = await listenNativeEvent<WatchPayload>(WATCH_EVENT, ({ payload }) => {
      if (stopped || payload?.watchId !== watchId) return;
      if (payload.error !== undefined) {
        console.error("Native filesystem watcher error:", typeof payload.error === "string" ? payload.error : payload.error?.message);
      } else if (Array.isArray(payload.events) && payload.events.length > 0) {
        onEvents(payload.events);
      }
    });
    try {
      await this.invoke("watch_paths_v2", { watchId, paths: typeof paths === "string" ? [paths] : [...paths], recursive: options.recursive === true });
    } catch (error) {
      stopped = true;
      stopListening();
      throw asNativeError(error, "watch");
    }
    // The watch is cancelled even when its listener cannot be removed, so it never outlives its caller.
    return () => {
      if (stopped) return;
      stopped = true;
      stopListening();
      this.invoke("cancel_watch", { watchId }).catch((error: unknown) => console.error("Failed to stop native filesystem watcher:", error));
    };
  }

  /** The current web view's drag-and-drop events; the returned function removes them once. */
  async onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => Promise<void>> {
    const stop = await getCurrentWebview().onDragDropEvent(({ payload }) => handler(payload));
    let removal: Promise<void> | undefined;
    return () => {
      removal ??= stop().catch((error: unknown) => console.error("Native drag/drop cleanup failed:", error));
      return removal;
    };
  }

  /** The page's window, whose close request runs the handler and then closes unless prevented. */
  currentWindow(): NativeWindow {
    let window: NativeWindow;
    try {
      window = getCurrentWindow();
    } catch (error) {
      const message = error instanceof Error ? error.message : "";
      throw new Error(message ? `Native window is unavailable: ${message}` : "Native window is unavailable");
    }
    window.onCloseRequested = async (handler) => {
      let active = true;
      const stopListening = await listenNativeEvent(
        CLOSE_REQUESTED_EVENT,
        async () => {
          if (!active) return;
          const request = new CloseRequestedEvent();
          try {
            await handler(request);
          } catch (error) {
            console.error("Native close-request handler failed:", error);
          }
          if (active && !request.isPreventDefault()) await window.destroy();
        },
        { kind: "Window", label: window.label },
      );
      // Resolves at once and never rejects: a listener the shell cannot remove is logged.
      return async () => {
        active = false;
        stopListening();
      };
    };
    return window;
  }

  appConfigDir(): Promise<string> {
    return appConfigDir();
  }

  homeDir(): Promise<string> {
    return homeDir();
  }
}

export const nativeClient = new NativeClient();
