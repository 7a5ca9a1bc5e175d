// The application frame: it owns the state that several views share and
// composes the views; the logic lives in the frame controller.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { FileTreeNode } from "../model/appState";
import { rightPanelTools } from "./rightPanelTools";
import { canvasDocuments, completeTree, REFERENCING_KEYS, referencedDocuments, shownTree } from "../model/libraryTree";
import { documentTextSource, useDocumentSetView } from "../stores/activation";
import { resolveTheme, useSystemPrefersDark } from "../model/theme";
import { TabProjectsPicker, WindowLayout, editorSettingsInForce, type AppMode, type BrowserButtonPlacement, type Statistic } from "./window";
import { Notices } from "../ui";
import { CloseFailureDialog } from "./CloseFailureDialog";
import { ConflictDialog } from "./externalChanges";
import { EditorPane } from "./EditorPane";
import { lockDialogFor, lockedGateFor, otherKeysDialogFor } from "./LockedGateHost";
import { editorScopeData, editorSettingData, editorSettingsProject, editorSettingsSource } from "./editorSettingsBinding";
import { layoutPatchToData, layoutSettingsFrom } from "./layoutBinding";
import { RepairOverlay } from "./RepairOverlay";
import { LayoutHost } from "./layoutOperations/LayoutHost";
import { ResourceDropHost } from "./nativeEvents/ResourceDropHost";
import { FileOperationsHost } from "./fileOperations/FileOperationsHost";
import { projectNeedingOverview } from "./fileOperations/overview";
import { ProjectsPicker, useProjectsPicker } from "./layoutOperations/ProjectsPickerHost";
import { AutomationOverlay, createAutomationServing, useAutomationRequests } from "./automation";
import { nativeBridgePort } from "./automation/nativeBridgePort";
import { AiChatHost, chatHooks, createChatServices, type ChatServices } from "./aiChat";
import { CanvasPane } from "./canvas/CanvasPane";
import { canvasServicesOnFirstUse } from "./canvas/canvasLoading";
import { CanvasOpening } from "./canvas/canvasOpening";
import { canvasChatCreator, CHAT_UNAVAILABLE } from "./canvas/canvasChat";
import { createWithAi } from "./canvas/createWithAi";
import { reviseCreation } from "./canvas/reviseCreation";
import { SidePanel, sidePanelSettingsFrom, type ItemsChange, type OpenTarget, type PanelKeys, type PickedResource } from "../views/sidePanel";
import type { Resource } from "../model/documents";
import type { ResourceGhost } from "../model/appState";
import { resourceGhostView } from "../model/transfer";
import { errorText } from "../model/resources";
import { Sidebar } from "../views/sidebar";
import { ServiceAccessHost } from "../views/serviceAccess";
import { useLibraryMenu } from "./libraryMenuHost";
import { showCollectionInSidebar } from "./showCollection";
import { setTodoDone } from "./planner/documentEdits";
import { runCall } from "../views/contextMenus/actions";
import { useFrameAlarms } from "./alarmsBinding";
import { RingingStack } from "../views/alarms";
import { useCell, useFrameController } from "./useFrameController";
import { SettingsHost } from "./SettingsHost";
import { BrowserSettingsHost } from "./BrowserSettingsHost";
import { SkoolConnectHost } from "./SkoolConnectHost";
import { locatePlaceholder } from "./dataWork";
import { useToolbarBackupStatus } from "./dataWork/useToolbarBackupStatus";
import { ImportConfirmation } from "./dataWork/ImportConfirmation";
import { UserMenu, type Profile } from "../views/userMenu";
import { updateStatusStore } from "../stores/updates";
import { cloudAccountStore } from "../stores/cloudAccount";
import { usePanelViewGroups } from "./panelViewGroups";
import { socialEntries, socialsTabShown } from "./socials/socialsEntries";
import { useSocialsOnFirstUse } from "./socials/socialsOnFirstUse";
import { SocialsButton } from "../views/socials/SocialsPopover";
import { isLockedPath } from "../platform/native";
import { socialsPostDuplicate, socialsScheduledFile } from "./fileOperations/frameFileOperations";
import { markDropDay, markDropDocument } from "./panelItemMoves";
import { boardButton, boardCornerOutsideBoard, BoardPane, PlannerPane, preloadPlannerViews, usePlannerServices } from "./planner";
import { preloadEditorStack } from "./EditorStackPane";
import { scheduleViewPreloads } from "./viewPreloads";
import { BrowserPane } from "./BrowserPane";
import { savedWebsiteUrls, useBrowserControlsContext } from "./browserControlsContext";
import { opensInBrowser, reorderQuickLinks } from "./browserOpening";
import { QuickLinksBar } from "../views/browser/QuickLinksBar";
import type { QuickLink } from "../model/browser/quickLinks";
import { browserClient } from "../platform/native/browserClient";
import { voiceClient } from "../platform/native/voiceClient";
import type { ChatJob } from "../stores/chatRuns";

const NOT_A_WEB_ADDRESS = "Couldn't open that address because it is not a web address.";
const isWebAddress = (url: string) => {
  try {
    return ["http:", "https:"].includes(new URL(url).protocol);
  } catch {
    return false;
  }
};
const documentName = (path: string) => (path.split("/").pop() ?? path).replace(/\.(md|markdown)$/i, "");

function profileOf(value: unknown): Profile {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return { displayName: typeof v.displayName === "string" ? v.displayName : "", avatarDataUrl: typeof v.avatarDataUrl === "string" ? v.avatarDataUrl : null };
}

export function AppFrame() {
  const frame = useFrameController();
  const status = useCell(frame.status);
  const lockRequest = useCell(frame.lockedDocuments.dialog);
  const otherKeysPath = useCell(frame.lockedDocuments.otherKeys);
  const settings = useCell(frame.settings);
  const view = useCell(frame.view);
  const dropTarget = useCell(frame.resourceDrops.target);
  const backupStatus = useToolbarBackupStatus(frame.dataWork.state);
  const documents = useDocumentSetView(frame.documents);
  const undoing = useSyncExternalStore(frame.history.subscribe, () => frame.history.running);
  const [canvas] = useState(() => canvasServicesOnFirstUse(frame.store, frame.client, () => frame.settings.get()));
  // The Canvas opening is made further down; the design tools reach it once it is.
  const canvasShows = useRef<CanvasOpening | null>(null);
  const [{ automation, chat }] = useState(() => {
    // The serving loop asks the chat whether a tool call's run still goes; the chat declines its stopped runs' approvals.
    let chat: ChatServices | null = null;
    const designs = {
      store: async () => (await canvas.load()).store,
      replyOf: (requestId: string, owner: Record<string, unknown>) => chat?.runs.requestReply(requestId, owner),
      showDesign: (ownerPath: string, designId: string) => canvasShows.current?.show(ownerPath, designId),
    };
    const automation = createAutomationServing(frame, nativeBridgePort, (requestId, owner) => chat?.runs.isRequestActive(requestId, owner) ?? false, designs);
    chat = createChatServices(frame, automation.approvals);
    return { automation, chat };
  });
  useEffect(() => frame.plugStores({ chatDrafts: { saveAll: () => chat.conversations.flushDrafts() } }), [frame, chat]);
  useEffect(() => frame.navigation.plugAiChat({ isOpen: () => chat.panel.open, open: () => chat.panel.setOpen(true), close: () => chat.panel.setOpen(false) }), [frame, chat]);
  const [updates] = useState(() => updateStatusStore());
  const [cloudAccount] = useState(() => cloudAccountStore());
  const planner = usePlannerServices(frame);
  const requestCalendarAccess = useCallback(() => planner.calendar.requestAccess(), [planner]);
  useAutomationRequests(automation, status.ready && !status.repair);
  const conflict = useCell(frame.external.conflicts.items)[0];
  const alarms = useFrameAlarms(frame, status.ready);
  useEffect(() => (status.ready ? scheduleViewPreloads({ plannerViews: preloadPlannerViews, editorStack: preloadEditorStack, projectsPicker: ProjectsPicker.preload }) : undefined), [status.ready]);
  const libraryMenu = useLibraryMenu(frame, alarms, planner);
  const recentHold = useMemo(() => ({ hold: (path: string) => frame.sidebar.holdRecent(path), release: () => frame.sidebar.releaseRecent() }), [frame]);
  const projectsPicker = useProjectsPicker(frame, libraryMenu.actions);
  const tabPicker = useMemo(
    () => ({ isOpen: () => projectsPicker.picker.open && projectsPicker.picker.at !== null, openAt: projectsPicker.picker.onOpen, close: projectsPicker.picker.onClose }),
    [projectsPicker.picker.open, projectsPicker.picker.at, projectsPicker.picker.onOpen, projectsPicker.picker.onClose],
  );
  const chatHost = useMemo(
    () => ({
      activate: async (path: string) => {
        await frame.documents.requestDocumentActivation({ path, source: "group" });
        return frame.documents.state.get().activeFile === path;
      },
      showErrorToast: (text: string) => frame.showErrorToast(text),
    }),
    [frame],
  );
  /** "Reference in chat", for the open document's resources and the other files' in the panel's groups alike. */
  const referenceInChat = (resource: Resource, path: string) => void chatHooks(chat, chatHost).referenceInChat(path, resource.url);
  const openKey = documents.openFiles.map((open) => open.path).join("\n");
  // The AI chat's overview and the Canvas work on the complete tree's
  // documents, as the sidebar shows them: worked out when one of them first
  // asks, not at every change of a tree of tens of thousands of rows (the
  // start's first render among them) while neither is shown.
  const library = useMemo(() => {
    let tree: FileTreeNode[] | null = null;
    let files: string[] | null = null;
    const treeNow = () => (tree ??= completeTree(shownTree((settings.fileTree ?? []) as FileTreeNode[]), referencedDocuments(settings, documents.openFiles.map((open) => open.path))));
    return { tree: treeNow, files: () => (files ??= canvasDocuments(treeNow())) };
  }, [settings.fileTree, openKey, ...REFERENCING_KEYS.map((key) => settings[key])]);
  const libraryFiles = library.files;
  const libraryFilesNow = useRef(libraryFiles);
  libraryFilesNow.current = libraryFiles;
  const [canvasOpening] = useState(
    () =>
      new CanvasOpening({
        documents: () => libraryFilesNow.current(),
        openDesign: async (ownerPath, id) => (await canvas.load()).store.open(ownerPath, id),
        currentDocument: () => frame.documents.state.get().activeFile,
        activate: chatHost.activate,
        inCanvasMode: () => frame.settings.get().appMode === "creator",
        showCanvas: () => frame.setMode("creator"),
        showError: (text) => frame.showErrorToast(text),
        log: (text) => console.warn("[canvas] a resource did not open:", text),
      }),
  );
  canvasShows.current = canvasOpening;
  const canvasRequest = useCell(canvasOpening.request);
  const canvasArtwork = useCell(canvasOpening.artwork);
  const overviewProject = projectNeedingOverview(settings, library.tree);
  const layout = layoutSettingsFrom(settings);
  const theme = resolveTheme(layout.themeMode, useSystemPrefersDark());
  const appMode = (settings.appMode as AppMode) ?? "editor";
  const zone = useCell(frame.navigation.zone);
  const layoutZone = (value: string | null) => (value === "left" ? "sidebar" : value === "right" ? "right" : value === null ? null : "editor");
  // Which count the toolbar shows is not saved.
  const [statistic, setStatistic] = useState<Statistic>("words");
  const editorSource = editorSettingsSource(settings);
  const editorSettings = editorSettingsInForce(editorSource).values;
  const panelSettings = sidePanelSettingsFrom(settings);
  // The panels show imported placeholders on their documents' Resources; edits still go to the stored data.
  const ghosts = settings.resourceGhosts as ResourceGhost[] | undefined;
  const fileDataMap = useMemo(() => resourceGhostView(documents.fileDataMap, ghosts), [documents.fileDataMap, ghosts]);
  const browserShown = appMode === "browser" || (settings.browserSplit === true && appMode === "editor");
  const savedUrls = useMemo(
    () => savedWebsiteUrls(documents.activeFile === null ? undefined : (fileDataMap[documents.activeFile]?.resources ?? [])),
    [documents.activeFile, fileDataMap],
  );
  useBrowserControlsContext({ shown: browserShown, theme, accent: String(settings.accentColor ?? ""), savedUrls });
  const browserRequest = useCell(frame.browserOpening.request);
  const browserPage = useCell(frame.browserPage);
  const shownPage = browserShown && browserPage && browserPage.url !== "" ? browserPage : null;
  const resourceBrowser = useMemo(
    () => ({
      page: shownPage && { url: shownPage.url, title: shownPage.title },
      open: (address?: string) => (address ? frame.browserOpening.openUrl(address) : frame.browserOpening.show()),
    }),
    [frame, shownPage],
  );
  // Each bar tells whether its dial or menu covers the page; the page is frozen while any does.
  const [quickLinksCover, setQuickLinksCover] = useState<Partial<Record<BrowserButtonPlacement, boolean>>>({});
  const quickLinks = ((settings.browserQuickLinks as QuickLink[] | undefined) ?? []);
  const quickLinkUrls = quickLinks.map((link) => link.url).join("\n");
  // The core keeps the saved links' addresses, sent whenever they change.
  useEffect(() => {
    if (!browserClient.available()) return;
    browserClient.setQuickLinks(quickLinkUrls === "" ? [] : quickLinkUrls.split("\n")).catch((error: unknown) => console.error("Quick Links:", error));
  }, [quickLinkUrls]);
  const changeQuickLinks = (next: QuickLink[], message: string) => {
    frame.history.record({ type: "quickLinks", snapshot: quickLinks, next }, message);
    frame.updateSettings({ browserQuickLinks: next });
  };
  const changeItems = (path: string, change: ItemsChange) => frame.changeItems(path, change);
  const openOutside = (resource: Resource, background: boolean) => {
    const failed = (error: unknown) => frame.showErrorToast(errorText(error));
    if (resource.type === "file" || resource.type === "folder") {
      // The chosen music player; the core uses it only for audio files it may open.
      const player = typeof settings.audioPlayer === "string" && settings.audioPlayer !== "" ? settings.audioPlayer : undefined;
      frame.client.openLocalResource(resource.url, background, player).catch(failed);
    }
    // Only web addresses go to the system's browser, through the core's own checks.
    else if (resource.type === "website") {
      if (isWebAddress(resource.url)) frame.client.openWebUrl(resource.url, background).catch(failed);
      else frame.showErrorToast(NOT_A_WEB_ADDRESS);
    }
  };
  /** `documentPath` is the document whose resource it is, the current one unless said. */
  const openResource = (resource: Resource, background = false, documentPath: string | null = documents.activeFile) => {
    if (resource.ghost || resource.deleted) return;
    if (canvasOpening.open(resource, documentPath)) return;
    if (browserClient.available() && opensInBrowser(resource, frame.settings.get().websiteResourceTarget)) return frame.browserOpening.openResource(resource);
    openOutside(resource, background);
  };
  // Resources the browser can show open in it or outside, whichever is not their usual place.
  const resourceTargets = {
    openTarget: (resource: Resource): OpenTarget | null =>
      !opensInBrowser(resource, "browser") ? null : opensInBrowser(resource, frame.settings.get().websiteResourceTarget) ? "browser" : "system",
    openIn: (resource: Resource, target: OpenTarget) => (target === "browser" ? frame.browserOpening.openResource(resource) : openOutside(resource, false)),
  };
  const locateResource = (path: string, resource: Resource) =>
    void locatePlaceholder(
      {
        pick: async (folder) => {
          const picked = (await frame.client.pickLocalResourceGrant({ folder })) as PickedResource | null;
          return picked && { path: picked.path, directory: picked.kind === "directory" };
        },
        ghosts: () => (frame.settings.get().resourceGhosts as ResourceGhost[] | undefined) ?? [],
        setGhosts: (list) => frame.updateSettings({ resourceGhosts: list }),
        updateDocumentNow: (documentPath, change) => frame.documents.updateDocumentMetadataAndFlush(documentPath, (data) => ({ ...data, ...change(data) })),
        saveAppState: () => frame.saveAppState(true),
        showErrorToast: (text) => frame.showErrorToast(text),
      },
      path,
      resource,
    );
  const onPanelKeys = useCallback((keys: PanelKeys | null) => {
    frame.rightPanelKeys.current = keys;
  }, [frame]);
  const onPanelFlusher = useCallback((flush: ((path: string | null) => void) | null) => {
    frame.sidePanelFlusher.current = flush;
  }, [frame]);
  const socialsLeases = useMemo(() => ({ take: (path: string) => frame.layout.leases.take([path], "user"), inRepair: () => frame.status.get().repair }), [frame]);
  const socialPosts = useMemo(() => socialEntries(documents.fileDataMap), [documents.fileDataMap]);
  const showResource = (resource: Resource) => void frame.client.revealInFileManager(resource.url).catch((error: unknown) => frame.showErrorToast(errorText(error)));
  // One composer, shown in the right panel's Socials tab and in the toolbar's popover.
  const socials = useSocialsOnFirstUse({
    activeFile: documents.activeFile,
    text: documentTextSource(frame.documents),
    data: documents.activeFile ? (documents.fileDataMap[documents.activeFile] ?? null) : null,
    settings,
    updateSettings: (patch) => frame.updateSettings(patch),
    updateMetadataNow: (path, change) => frame.documents.updateDocumentMetadataAndFlush(path, change),
    openUrl: (url) => void frame.client.openWebUrl(url, false).catch((error: unknown) => frame.showErrorToast(errorText(error))),
    posts: socialPosts,
    readText: async (path) => (await frame.client.readTextSnapshot(path)).text,
    bodyOf: (path) => frame.store.getBodyByPath(path),
    leases: socialsLeases,
    onOpenFile: (path) => void frame.documents.requestDocumentActivation({ path, source: "tree" }),
    duplicatePost: socialsPostDuplicate(frame),
    createFile: socialsScheduledFile(frame),
    skool: { store: frame.skool.store, onConnect: () => frame.skool.openConnect() },
    onShowResource: showResource,
  }, settings.socialsEnabled === true);
  const socialsShown = socialsTabShown(settings, rightPanelTools(settings));
  const [socialsOpen, setSocialsOpen] = useState(false);
  const panelView = usePanelViewGroups({
    settings,
    panel: panelSettings,
    documents: frame.documents,
    activeFile: documents.activeFile,
    fileDataMap,
    updateSettings: (patch) => frame.updateSettings(patch),
    onItemsChange: changeItems,
    onOpenResource: openResource,
    onLocateResource: locateResource,
    onShowResource: showResource,
    onReferenceInChat: referenceInChat,
  });
  // The parts below that do not show the document are memoised: the frame
  // draws again on every visit, and what they are given stays the same.
  const profile = useMemo(() => profileOf(settings.userProfile), [settings.userProfile]);
  const changeProfile = useCallback(
    (next: Profile) => frame.updateSettings({ userProfile: { ...(frame.settings.get().userProfile as object), ...next } }),
    [frame],
  );
  const userMenuActions = useMemo(
    () => ({
      onOpenSettings: (tab?: "general" | "cloud") => frame.openSettings(tab),
      onToday: () => frame.view.update((v) => ({ ...v, todayOpen: true })),
      onFileManager: () => frame.view.update((v) => ({ ...v, fileManagerOpen: true })),
    }),
    [frame],
  );
  const automationChat = useMemo(
    () => ({
      panel: chat.panel,
      // Streamed text leaves the notice alone: it reads the jobs without it.
      runs: { subscribe: (listener: () => void) => chat.runs.subscribe(listener), getSnapshot: () => chat.runs.getShellSnapshot() },
      openJob: (job: ChatJob) => chatHooks(chat, chatHost).openJob(job),
    }),
    [chat, chatHost],
  );
  const manageTrust = useCallback(() => frame.openSettings("general"), [frame]);
  const savedState = useCallback(() => frame.settings.get(), [frame]);
  const homeFolder = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
  const libraryFolder = useCallback(() => homeFolder, [homeFolder]);
  return (
    <WindowLayout
      settings={layout}
      onSettingsChange={(patch) => frame.updateSettings(layoutPatchToData(patch))}
      appMode={appMode}
      previousMode={frame.previousMode}
      onModeChange={(mode) => frame.setMode(mode)}
      zone={{ focused: zone.zone === "planner" ? null : layoutZone(zone.zone), pulse: layoutZone(zone.pulse) }}
      hasDocument={documents.activeFile !== null}
      resourceDropTarget={dropTarget}
      headingMarks={editorSettings.headingMarks}
      outlineShown={documents.activeFile !== null && editorSettings.showOutline}
      loading={!status.loaded}
      onBoardCornerOutsideBoard={() => boardCornerOutsideBoard(planner)}
      toolbar={{
        stats: { ...projectsPicker, statistic, text: documentTextSource(frame.documents) },
        ...boardButton(planner, settings),
        backup: backupStatus,
        onOpenSettings: (tab) => frame.openSettings(tab),
        end: socialsShown ? (
          <SocialsButton
            fileName={documents.activeFile ? (documents.activeFile.split("/").pop() ?? documents.activeFile) : null}
            status={(documents.activeFile && documents.fileDataMap[documents.activeFile]?.social?.status) || null}
            locked={documents.activeFile !== null && isLockedPath(documents.activeFile)}
            open={socialsOpen}
            onOpenChange={setSocialsOpen}
            panel={socials.panel}
          />
        ) : undefined,
      }}
      browserButtonWrapper={(button, placement) => (
        <QuickLinksBar
          links={quickLinks}
          placement={placement}
          alwaysShown={settings.quickLinksAlwaysShown === true}
          onOpen={(link) => frame.browserOpening.openUrl(link.url)}
          onRemove={(link) => changeQuickLinks(quickLinks.filter((other) => other.id !== link.id), "Removed from Quick Links")}
          onReorder={(dragged, target, side) => changeQuickLinks(reorderQuickLinks(quickLinks, dragged, target, side), "Reordered Quick Links")}
          onCoverPageChange={(covering) => setQuickLinksCover((bars) => ({ ...bars, [placement]: covering }))}
        >
          {button}
        </QuickLinksBar>
      )}
      rightPanel={
        <SidePanel
          width={layout.showRightPanel && !layout.focusMode ? layout.rightPanelWidth : 0}
          path={documents.activeFile}
          documentName={documents.activeFile ? documentName(documents.activeFile) : null}
          metadata={documents.activeFile ? (fileDataMap[documents.activeFile] ?? null) : null}
          dataOf={(path) => fileDataMap[path]}
          onOpenDocument={(path) => void frame.documents.requestDocumentActivation({ path, source: "tree" })}
          onDragItemOver={(area, path, _id, point, pinned) => {
            if (!pinned) markDropDocument(path, point);
            if (area === "tasks") markDropDay(appMode === "planner" ? point : null);
          }}
          onDropItemOutside={(area, path, id, point, pinned) =>
            (area === "tasks" && (planner.dropTaskAt(path, id, point) || planner.dropTaskOnBoard(path, id, point))) || (!pinned && frame.dropItemOnDocument(area, path, id, point))
          }
          pickResource={(folder) =>
            (frame.client.pickLocalResourceGrant({ folder }) as Promise<PickedResource | null>).catch((error) => {
              frame.showErrorToast(errorText(error));
              return null;
            })
          }
          onOpenResource={openResource}
          // Stepping through the resources in the Canvas shows each creation and image picked.
          onPickResource={(resource) => void (appMode === "creator" && canvasOpening.open(resource, documents.activeFile))}
          onLocateResource={locateResource}
          browser={browserClient.available() ? resourceBrowser : undefined}
          resourceTargets={browserClient.available() ? resourceTargets : undefined}
          settings={{ ...panelSettings, rightPanelView: panelView.view }}
          tools={rightPanelTools(settings)}
          socials={socialsShown ? socials.panel : undefined}
          onSettingsChange={(patch) => frame.updateSettings(patch)}
          onItemsChange={changeItems}
          onItemsChangeNow={(path, change) => frame.changeItemsNow(path, change)}
          header={panelView.header}
          viewNotice={panelView.notice}
          onViewChange={panelView.chooseView}
          otherFiles={panelView.otherFiles}
          onKeys={onPanelKeys}
          onFlusher={onPanelFlusher}
          boards={planner.boards.boards().filter((board) => !board.archivedAt)}
          onAddToBoard={(path, taskId, boardId, columnId) => void planner.boards.addTaskCard(boardId, columnId, taskId, path)}
          copyText={(text) => void navigator.clipboard.writeText(text).catch((error: unknown) => frame.showErrorToast(errorText(error)))}
          onShowResource={showResource}
          onReferenceInChat={referenceInChat}
        />
      }
      sidebar={
        <div className="sidebar-stack">
        <div className="sidebar-stack-main">
        <Sidebar
          controller={frame.sidebar}
          tabPicker={tabPicker}
          drag={frame.treeDrag}
          today={frame.today}
          todayOpen={view.todayOpen}
          onTodayOpenChange={(open) => frame.view.update((v) => ({ ...v, todayOpen: open }))}
          newFilePrompt={view.newFilePrompt}
          onNewTodayFile={() => frame.newTodayFile()}
          onCreateFile={async (name) => (await frame.createFromPrompt(name)) !== null}
          onCancelNewFile={() => frame.view.update((v) => ({ ...v, newFilePrompt: null }))}
          onHoverSwitch={(key) => {
            if (key === "tab:today") frame.view.update((v) => ({ ...v, todayOpen: true }));
            else if (key.startsWith("tab:")) frame.sidebar.selectTab(key.slice(4));
            else if (key === "mode:editor" || key === "mode:planner" || key === "mode:board") frame.setMode(key.slice(5) as AppMode);
          }}
          settings={settings}
          activeFile={documents.activeFile}
          openPaths={documents.openFiles.map((open) => open.path)}
          loaded={documents.fileDataMap}
          onRowContextMenu={libraryMenu.onRowContextMenu}
          alarms={alarms.all}
          onDropOnFolder={(paths, folderId, index) => void frame.layout.moves.move(paths, { kind: "folder", folderId, index })}
          onDropInTray={(paths, tray, index) => void frame.files.dropInTray(paths, tray, index)}
          onRemoveTodayCollection={(collection) => planner.planner.removeCollectionFromToday(collection.id, collection.rawIndex)}
          onOpenTodayCollection={(collection) => showCollectionInSidebar(frame, collection.kind, collection.targetId)}
          onSettingsChange={(patch) => frame.updateSettings(patch)}
          settled={status.ready && !status.repair}
          onToggleDone={(path, done) => setTodoDone(frame, path, done)}
          onOpenOverview={(projectId) => void frame.files.openOverview(projectId)}
          onNewFileInFolder={(folderId) => frame.newFileInFolder(folderId)}
          onCreateFolder={(name, projectIds) => frame.layout.createFolder(name, { projectIds, parentName: "", firstDocuments: [] })}
          onMoveIntoProject={(paths, projectId) => void frame.layout.moves.move(paths, { kind: "project", projectId })}
          onReconnectFolder={(folderId) => void frame.layout.lifecycle.reconnectFolder(folderId).catch((error: unknown) => frame.showErrorToast(errorText(error)))}
          fileManagerOpen={view.fileManagerOpen}
          onFileManagerOpenChange={(open) => frame.view.update((v) => ({ ...v, fileManagerOpen: open }))}
          fileManagerActions={{
            connectFiles: () => void frame.files.connectFile(),
            connectFolder: () => void frame.sidebar.openFolder(),
            newFile: () => {
              frame.view.update((v) => ({ ...v, fileManagerOpen: false }));
              void frame.handleNewFile(false);
            },
            newFolder: () => void runCall(libraryMenu.actions, { command: "newCollection", args: [null] }),
          }}
          addActions={{
            newFolder: (projectId) => void runCall(libraryMenu.actions, { command: "newCollection", args: [projectId] }),
            newFile: (projectId) =>
              void frame.newFileFromAddMenu().then((placed) => {
                if (!placed) void runCall(libraryMenu.actions, { command: "newCollection", args: [projectId] });
              }),
            newFileIn: (list) => frame.newFileInList(list),
            newFolderIn: (parent) => frame.files.newFolderIn.update(() => parent),
          }}
        />
        </div>
        <UserMenu profile={profile} onProfileChange={changeProfile} updates={updates} cloudAccount={cloudAccount} {...userMenuActions} />
        </div>
      }
      panes={{
        browser: () => (
          <BrowserPane
            active={browserShown}
            frozen={Object.values(quickLinksCover).some(Boolean)}
            controlsAtTop={settings.browserControlsAtTop === true}
            request={browserRequest}
            onError={(message) => frame.showErrorToast(message)}
          />
        ),
        planner: () => <PlannerPane frame={frame} services={planner} menuActions={libraryMenu.actions} menuSituation={libraryMenu.situation} />,
        board: () => <BoardPane frame={frame} services={planner} menuActions={libraryMenu.actions} menuSituation={libraryMenu.situation} />,
        creator: () => (
          <CanvasPane
            activeFile={documents.activeFile}
            services={canvas}
            documents={libraryFiles()}
            request={canvasRequest}
            artwork={canvasArtwork}
            onDismissArtwork={() => canvasOpening.dismissArtwork()}
            onContext={(context) => documents.activeFile !== null && canvas.current()?.drafts.setContext(documents.activeFile, context)}
            onClose={() => frame.setMode("editor")}
            onCreateWithAi={(ownerPath, sourcePaths) =>
              void createWithAi(ownerPath, sourcePaths, {
                createConversation: canvasChatCreator(chat),
                openConversation: (path, id) => chatHooks(chat, chatHost).openConversation(path, id),
              }).catch((error: unknown) => frame.showErrorToast(error instanceof Error ? error.message : CHAT_UNAVAILABLE))
            }
            onRevise={(handle) =>
              reviseCreation(handle, {
                createConversation: canvasChatCreator(chat),
                save: async (ownerPath, input) => (await canvas.load()).store.save(ownerPath, input),
                openConversation: (ownerPath, id) => chatHooks(chat, chatHost).openConversation(ownerPath, id),
                addToDraft: (ownerPath, text) => chat.panel.referenceInDraft(ownerPath, text),
              })
            }
            onOpenMarkdown={(path) => void frame.documents.requestDocumentActivation({ path, source: "group" }).then(() => frame.setMode("editor"))}
            voice={voiceClient}
          />
        ),
        editor: () => (
          <EditorPane
            documents={frame.documents}
            values={editorSettings}
            onSettingChange={(key, value) => frame.updateSettings(editorSettingData(editorSource, key, value))}
            project={editorSettingsProject(editorSource, settings)}
            onChooseScope={(scope) => {
              const patch = editorScopeData(editorSource, scope);
              if (patch) frame.updateSettings(patch);
            }}
            onCreateOverview={overviewProject === null ? undefined : () => void frame.files.openOverview(overviewProject)}
            focusMode={layout.focusMode}
            onFocusModeChange={(on) => frame.updateSettings({ focusMode: on })}
            theme={theme}
            statistic={statistic}
            onStatisticChange={setStatistic}
            lockedGate={lockedGateFor(frame, status, documents.pendingUnlock)}
            settings={settings}
            updateSettings={(patch) => frame.updateSettings(patch)}
            store={frame.store}
            offerEditorUndo={(filePath, message, undo) => frame.offerEditorUndo(filePath, message, undo)}
            recent={recentHold}
            focusEndRequest={frame.editorFocusEnd}
          />
        ),
      }}
      overlays={
        <>
          {socials.host}
          {status.closeFailure ? (
            <CloseFailureDialog
              record={status.closeFailure}
              onRetry={() => frame.retryClose()}
              onSaveRecoveryCopies={() => frame.saveRecoveryCopies()}
              onQuitWithoutSaving={() => frame.quitWithoutSaving()}
            />
          ) : null}
          {conflict ? (
            <ConflictDialog
              item={conflict}
              onReload={() => void frame.external.conflicts.reloadExternal(conflict.id)}
              onKeep={() => void frame.external.conflicts.keepVelmarVersion(conflict.id)}
              onOpenCopy={() => void frame.external.conflicts.openCopy(conflict.id)}
              onRetry={() => void frame.external.conflicts.retry(conflict.id)}
            />
          ) : null}
          {libraryMenu.menu}
          {alarms.fired.length > 0 ? (
            <RingingStack
              fired={alarms.fired}
              now={Date.now}
              onOpen={(path) => void alarms.open(path).catch((error: unknown) => frame.showErrorToast(errorText(error)))}
              onTurnOff={(path) => alarms.store.clear([path])}
              onSnooze={(path, ms) => alarms.store.snooze(path, Date.now() + ms)}
              onDismiss={() => alarms.store.hideFired()}
            />
          ) : null}
          {lockDialogFor(frame, status, lockRequest)}
          {otherKeysDialogFor(frame, otherKeysPath)}
          <SettingsHost
            frame={frame}
            trust={automation.trust}
            lockedFilesSupported
            changeHomeFolder={planner.changeHomeFolder}
            requestCalendarAccess={requestCalendarAccess}
          />
          {browserClient.available() ? <BrowserSettingsHost frame={frame} /> : null}
          <SkoolConnectHost frame={frame} />
          <ImportConfirmation work={frame.dataWork} />
          <TabProjectsPicker picker={projectsPicker.picker} />
          <Notices center={frame.notices} busy={undoing} />
          <AutomationOverlay serving={automation} chat={automationChat} onManageTrust={manageTrust} />
          <AiChatHost
            chat={chat}
            activeFile={documents.activeFile}
            sourcePaths={documents.openFiles.map((entry) => entry.path).filter((path) => /\.(md|markdown)$/i.test(path))}
            libraryPaths={libraryFiles}
            settings={settings}
            canvas={{
              // Only the Canvas view hands its context to the chat.
              context: (ownerPath) => (frame.settings.get().appMode === "creator" ? (canvas.current()?.drafts.context(ownerPath) ?? null) : null),
              open: (ownerPath) => {
                if (documents.activeFile !== ownerPath) void frame.documents.requestDocumentActivation({ path: ownerPath, source: "tree" });
                frame.setMode("creator");
              },
            }}
            onOpenTranscript={(path) => void frame.documents.requestDocumentActivation({ path, source: "tree" })}
            host={chatHost}
          />
          <ServiceAccessHost />
          <FileOperationsHost files={frame.files} />
          <ResourceDropHost drops={frame.resourceDrops} />
          <LayoutHost layout={frame.layout} state={savedState} library={libraryFolder} />
          {status.repair ? <RepairOverlay /> : null}
        </>
      }
    />
  );
}
