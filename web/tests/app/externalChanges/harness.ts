// The outside-change handling as the frame binds it, over a real store and
// document set on memory files, with a fake native client whose watches the
// test fires by hand and whose folder reads list the memory files. Timers and the clock are vitest's fake ones.
import { vi } from "vitest";
import { createActionRegistry } from "../../../src/app/actionRegistry";
import { bindExternalChanges, type ExternalChangesBinding } from "../../../src/app/externalChanges";
import { documentCodec } from "../../../src/model/documents";
import type { FileTreeNode } from "../../../src/model/appState";
import type { DirectoryNode, NativeClient } from "../../../src/platform/native";
import { basename, isSameOrUnder } from "../../../src/platform/paths";
import { createStateCell, DocumentSet } from "../../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";

export const RECENT_WRITE_MS = 2_000;

/** The folder at `path` with every memory file under it, as the core lists a folder. */
function listing(files: MemoryFiles, path: string): DirectoryNode {
  const children = new Map<string, DirectoryNode>();
  for (const file of files.files.keys()) {
    if (file === path || !isSameOrUnder(file, path)) continue;
    const [first, ...deeper] = file.slice(path.length + 1).split("/");
    const child = `${path}/${first}`;
    if (!children.has(child)) children.set(child, deeper.length > 0 ? listing(files, child) : { name: first!, path: child, type: "file" });
  }
  return { name: basename(path), path, type: "folder", children: [...children.values()] };
}

export interface Watch {
  paths: string[];
  onEvents(events: readonly unknown[]): void;
  stopped: boolean;
}

export function harness(initial: Record<string, string> = { "/w/Plan.md": "# Plan\nbase\n" }) {
  const files = new MemoryFiles();
  for (const [path, text] of Object.entries(initial)) files.put(path, text);
  // The page's own writes are remembered for a moment, as the native client does.
  const recent = new Map<string, number>();
  const write = files.write.bind(files);
  files.write = async (path, contents, revision) => {
    const written = await write(path, contents, revision);
    recent.set(path, Date.now() + RECENT_WRITE_MS);
    return written;
  };
  const store = new DocumentStore(files, documentCodec, { autosaveMs: 800 });
  const coordinator = new OpenDocumentCoordinator(store);
  const toasts: string[] = [];
  /** Finished actions, said in the toast without the error's colours. */
  const done: string[] = [];
  const watches: Watch[] = [];
  const treeRefreshes: number[] = [];
  const wholeReads: string[] = [];
  const revisionReads: string[] = [];
  let treeReadGate: Promise<void> = Promise.resolve();
  let binding!: ExternalChangesBinding;
  const documents = new DocumentSet({
    store,
    coordinator,
    showErrorToast: (text) => toasts.push(text),
    forgetFile: () => undefined,
    handleExternalDocumentChange: (path) => void binding.changes.handleChanged(path, { ignoreRecentWrite: true }),
  });
  const client = {
    createTextFileExclusive: async (path: string, contents: string) => ({ revision: await files.createExclusive(path, contents) }),
    // Each whole-text read and each revision-only read, by path, to show which one a check sent.
    readTextSnapshot: (path: string) => (wholeReads.push(path), files.read(path)),
    readTextRevision: async (path: string) => (revisionReads.push(path), (await files.read(path)).revision),
    findGonePaths: async (paths: readonly string[]) => paths.filter((path) => ![...files.files.keys()].some((file) => file === path || file.startsWith(`${path}/`))),
    writeTextSnapshot: async (path: string, contents: string, precondition: { revision: string }) => ({ revision: await files.write(path, contents, precondition.revision) }),
    isRecentWrite: (path: string) => (recent.get(path) ?? 0) > Date.now(),
    remapPath: () => undefined,
    forgetPath: () => undefined,
    // Lists the memory files when asked; a held read answers that listing only once released.
    readDirectory: async (path: string) => {
      treeRefreshes.push(Date.now());
      const listed = listing(files, path);
      await treeReadGate;
      return listed;
    },
    watch: async (paths: string[], onEvents: (events: readonly unknown[]) => void) => {
      const watch: Watch = { paths, onEvents, stopped: false };
      watches.push(watch);
      return () => void (watch.stopped = true);
    },
  } as unknown as NativeClient;
  const settings = createStateCell<Record<string, unknown>>({ homeFolder: "/w", fileTree: [{ name: "w", path: "/w", type: "folder", children: [] }] });
  const status = { repair: false, mode: "planner" };
  const registry = createActionRegistry();
  binding = bindExternalChanges({
    client,
    store,
    coordinator,
    documents,
    registry,
    settings,
    updateSettings: (patch) => settings.update((s) => ({ ...s, ...patch })),
    inRepair: () => status.repair,
    showErrorToast: (text) => toasts.push(text),
    showDoneToast: (text) => done.push(text),
    showEditor: () => void (status.mode = "editor"),
  });
  const stopDocuments = documents.start();
  const stopBinding = binding.start();
  const live = () => watches.filter((watch) => !watch.stopped);
  /** One batch from the watcher, as one pass of the core sends it. */
  const fire = (...events: unknown[]) => {
    for (const watch of live()) watch.onEvents(events);
  };
  return {
    files,
    store,
    documents,
    binding,
    registry,
    conflicts: binding.conflicts,
    toasts,
    done,
    watches,
    treeRefreshes,
    wholeReads,
    revisionReads,
    /** Tree reads answer what they listed only when the returned function is called. */
    holdTreeReads: () => {
      let release!: () => void;
      treeReadGate = new Promise((resolve) => (release = resolve));
      return () => {
        treeReadGate = Promise.resolve();
        release();
      };
    },
    /** The saved tree's rows by path, nested rows included. */
    treePaths: () => {
      const paths: string[] = [];
      const visit = (node: FileTreeNode) => (paths.push(node.path), node.children?.forEach(visit));
      ((settings.get().fileTree ?? []) as FileTreeNode[]).forEach(visit);
      return paths;
    },
    status,
    settings,
    live,
    open: (path = "/w/Plan.md") => documents.requestDocumentActivation({ path, source: "os" }),
    type: (text: string) => documents.handleContentChange(documents.state.get().content + text),
    content: () => documents.state.get().content,
    active: () => documents.state.get().activeFile,
    copies: () => [...files.files.keys()].filter((path) => path.includes("(Velmar conflict ")),
    modified: (path: string) => fire({ type: { modify: { kind: "data", mode: "any" } }, paths: [path] }),
    renamed: (from: string, to: string) => fire({ type: { modify: { kind: "rename", mode: "both" } }, paths: [from, to] }),
    removed: (path: string) => fire({ type: { remove: { kind: "file" } }, paths: [path] }),
    created: (path: string) => fire({ type: { create: { kind: "file" } }, paths: [path] }),
    fire,
    settle: () => vi.advanceTimersByTimeAsync(1000),
    stop: () => {
      stopBinding();
      stopDocuments();
    },
  };
}

export type Harness = ReturnType<typeof harness>;
