// The frame's side of Quick Search: the library snapshot it searches, the
// configuration it is given, and what a chosen result does to the workspace.
import { quickSearchClient } from "../platform/native";
import { quickSearchLibrary, type QuickActivation, type QuickSearchLibrary, type SearchedData } from "../model/quickSearch";
import { NO_PROJECT_TAB } from "../model/sidebarLists";
import type { Group, Project } from "../model/projectLayout";
import type { FileTreeNode } from "../model/appState";
import { QuickSearchSession, type QuickSearchCommands } from "../stores/quickSearch";
import { shortcutBindings } from "../stores/shortcuts";
import { subscribeEvents } from "./nativeEvents/subscription";
import type { FrameController } from "./frameController";
import { revealRow, type NextFrame } from "./navigation";
import type { AppMode } from "./window";

/** Animation frames waited for the chosen document to become current before its item is picked. */
export const FOCUS_WAIT_FRAMES = 60;

const animationFrame: NextFrame = (run) => void requestAnimationFrame(run);

const records = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

export function frameLibrary(frame: FrameController): QuickSearchLibrary {
  const settings = frame.settings.get();
  return quickSearchLibrary({
    tree: records<FileTreeNode>(settings.fileTree),
    projects: records<Project>(settings.projects),
    folders: records<Group>(settings.fileGroups),
    fileData: frame.documents.state.get().fileDataMap as Readonly<Record<string, SearchedData>>,
    recentFiles: strings(settings.recentFiles),
    connectedOnly: settings.quickSearchConnectedOnly !== false,
  });
}

/** File manager and Today closed, focus mode off, the sidebar shown. */
function showWorkspace(frame: FrameController): void {
  frame.view.update((view) => (view.fileManagerOpen || view.todayOpen ? { ...view, fileManagerOpen: false, todayOpen: false } : view));
  frame.updateSettings({ focusMode: false, showLeftSidebar: true });
}

function focusProject(frame: FrameController, id: string): void {
  showWorkspace(frame);
  const settings = frame.settings.get();
  const selected = strings(settings.activeProjectIds);
  const activeProjectIds = settings.projectCombineMode === "and" ? [id] : selected.includes(id) ? selected : [...selected, id];
  frame.updateSettings({ activeProjectIds, sidebarTabKey: id });
}

/** The side-panel item of that kind whose text holds the most search terms (the first on a tie). */
export function bestItem(items: readonly { id: string; title?: string; content?: string; url?: string; deleted?: boolean }[], terms: readonly string[]): string | null {
  let best: { id: string; count: number } | null = null;
  for (const item of items) {
    if (item.deleted === true) continue;
    const text = [item.title, item.content, item.url].filter((part) => typeof part === "string").join("\n").toLowerCase();
    const count = terms.filter((term) => text.includes(term)).length;
    if (count > 0 && (!best || count > best.count)) best = { id: item.id, count };
  }
  return best?.id ?? null;
}

function selectFocusedItem(frame: FrameController, path: string, focus: NonNullable<Extract<QuickActivation, { kind: "file" }>["focus"]>, nextFrame: NextFrame, root: ParentNode): void {
  let waited = 0;
  const look = () => {
    if (frame.documents.state.get().activeFile !== path) {
      if (++waited < FOCUS_WAIT_FRAMES) nextFrame(look);
      return;
    }
    const data = frame.documents.state.get().fileDataMap[path] as SearchedData | undefined;
    const id = bestItem((data?.[focus.kind] ?? []) as { id: string }[], focus.terms);
    if (id === null) return;
    frame.rightPanelKeys.current?.select(id);
    const row = [...root.querySelectorAll<HTMLElement>("[data-right-item-id]")].find((element) => element.dataset.rightItemId === id);
    row?.scrollIntoView?.({ block: "nearest" });
  };
  nextFrame(look);
}

async function activateFile(frame: FrameController, activation: Extract<QuickActivation, { kind: "file" }>, nextFrame: NextFrame, root: ParentNode): Promise<void> {
  const { path, focus } = activation;
  frame.setMode("editor");
  if (focus) frame.updateSettings({ showRightPanel: true, rightPanelTab: focus.kind });
  const inProjects = frame.sidebar.documentProjects()(path).length > 0;
  if (inProjects) {
    showWorkspace(frame);
    frame.sidebar.focusedFolder.update(() => null);
  }
  const result = await frame.documents.requestDocumentActivation({ path, source: "group", disposition: "add-to-open-set" });
  if (result.status !== "activated") return;
  if (inProjects) frame.sidebar.followAndReveal(path);
  else {
    frame.sidebar.selectTab(NO_PROJECT_TAB);
    revealRow("[data-tree-path]", (row) => row.dataset.treePath === path, nextFrame, root);
  }
  if (focus) selectFocusedItem(frame, path, focus, nextFrame, root);
}

function activateFolder(frame: FrameController, id: string, nextFrame: NextFrame, root: ParentNode): void {
  const settings = frame.settings.get();
  const folder = records<Group>(settings.fileGroups).find((group) => group.id === id);
  if (!folder) return;
  const projectId = folder.projectId && records<Project>(settings.projects).some((project) => project.id === folder.projectId) ? folder.projectId : null;
  if (projectId) focusProject(frame, projectId);
  else frame.updateSettings({ showLeftSidebar: true });
  const expanded = strings(frame.settings.get().expandedGroups);
  if (!expanded.includes(id)) frame.updateSettings({ expandedGroups: [...expanded, id] });
  revealRow("[data-group-id]", (row) => row.dataset.groupId === id, nextFrame, root);
}

const MODE_COMMANDS: Readonly<Record<string, AppMode>> = { editor: "editor", planner: "planner", board: "board", browser: "browser", creator: "creator" };

function runCommand(frame: FrameController, id: string): void {
  if (Object.hasOwn(MODE_COMMANDS, id)) frame.setMode(MODE_COMMANDS[id]!);
  else if (id === "ai") frame.navigation.openAiChat();
  else if (id === "today") frame.view.update((view) => ({ ...view, todayOpen: !view.todayOpen }));
  else if (id === "file-manager") frame.view.update((view) => ({ ...view, fileManagerOpen: true }));
  else if (id === "settings") frame.openSettings();
  else if (id === "shortcuts") frame.openSettings("shortcuts");
}

/** What a chosen result does to the workspace. */
export function activateQuickSearchResult(frame: FrameController, activation: QuickActivation, nextFrame: NextFrame = animationFrame, root: ParentNode = document): Promise<void> {
  if (activation.kind === "file") return activateFile(frame, activation, nextFrame, root);
  if (activation.kind === "project") {
    if (records<Project>(frame.settings.get().projects).some((project) => project.id === activation.id)) focusProject(frame, activation.id);
  } else if (activation.kind === "folder") activateFolder(frame, activation.id, nextFrame, root);
  else runCommand(frame, activation.id);
  return Promise.resolve();
}

/** Gives the panel its configuration and answers its queries until the answer is called. */
export function startQuickSearch(frame: FrameController, client: QuickSearchCommands = quickSearchClient): () => void {
  const session = new QuickSearchSession({
    client,
    subscribe: (subscriptions) => subscribeEvents(subscriptions.map((subscription) => ({ ...subscription, failureMessage: "Quick Search:" }))),
    library: () => frameLibrary(frame),
    connectedOnly: () => frame.settings.get().quickSearchConnectedOnly !== false,
    setConnectedOnly: (on) => frame.updateSettings({ quickSearchConnectedOnly: on }),
    activate: (activation) => void activateQuickSearchResult(frame, activation).catch((error: unknown) => console.error("Quick Search:", error)),
    status: frame.quickSearchStatus,
    setTimer: (ms, run) => {
      const timer = setTimeout(run, ms);
      return () => clearTimeout(timer);
    },
    log: (message, error) => console.error(message, error),
  });
  frame.quickSearchAccess = () => session.requestAccess();
  const stop = session.start();
  const configure = () => {
    const accent = frame.settings.get().accentColor;
    session.configure(shortcutBindings.bindingsOf("quickSearch"), typeof accent === "string" ? accent : "");
  };
  configure();
  const stopBindings = shortcutBindings.subscribe(configure);
  const stopSettings = frame.settings.subscribe(configure);
  return () => {
    stopBindings();
    stopSettings();
    frame.quickSearchAccess = null;
    stop();
  };
}
