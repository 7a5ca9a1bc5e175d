// The application frame: it owns the state that several views share and
// composes the views; the logic lives in the frame controller.
import { useState } from "react";
import { useDocumentSetState } from "../stores/activation";
import { resolveTheme, useSystemPrefersDark } from "../model/theme";
import { WindowLayout, editorSettingsInForce, useTextCounts, type AppMode, type Statistic } from "./window";
import { Notices } from "../ui";
import { CloseFailureDialog } from "./CloseFailureDialog";
import { ConflictDialog } from "./externalChanges";
import { EditorPane } from "./EditorPane";
import { editorSettingData, editorSettingsSource } from "./editorSettingsBinding";
import { layoutPatchToData, layoutSettingsFrom } from "./layoutBinding";
import { RepairOverlay } from "./RepairOverlay";
import { AutomationOverlay, createAutomationServing, useAutomationRequests } from "./automation";
import { SidePanel, sidePanelSettingsFrom, type PickedResource } from "../views/sidePanel";
import { errorText } from "../model/resources";
import { Sidebar } from "../views/sidebar";
import { useLibraryMenu } from "./libraryMenuHost";
import { useCell, useFrameController } from "./useFrameController";
import { boardButton, BoardPane, PlannerPane, usePlannerServices } from "./planner";

const NO_PROJECTS = { hasProjects: false, selectedNames: [], combineMode: "or" as const };
const documentName = (path: string) => (path.split("/").pop() ?? path).replace(/\.(md|markdown)$/i, "");

export function AppFrame() {
  const frame = useFrameController();
  const status = useCell(frame.status);
  const settings = useCell(frame.settings);
  const view = useCell(frame.view);
  const documents = useDocumentSetState(frame.documents);
  const [automation] = useState(() => createAutomationServing(frame));
  const planner = usePlannerServices(frame);
  useAutomationRequests(automation, status.ready && !status.repair);
  const conflict = useCell(frame.external.conflicts.items)[0];
  const libraryMenu = useLibraryMenu(frame);
  const counts = useTextCounts(documents.content);
  const layout = layoutSettingsFrom(settings);
  const theme = resolveTheme(layout.themeMode, useSystemPrefersDark());
  const appMode = (settings.appMode as AppMode) ?? "editor";
  // Which count the toolbar shows is not saved.
  const [statistic, setStatistic] = useState<Statistic>("words");
  const editorSource = editorSettingsSource(settings);
  const editorSettings = editorSettingsInForce(editorSource).values;
  return (
    <WindowLayout
      settings={layout}
      onSettingsChange={(patch) => frame.updateSettings(layoutPatchToData(patch))}
      appMode={appMode}
      previousMode={frame.previousMode}
      onModeChange={(mode) => frame.setMode(mode)}
      hasDocument={documents.activeFile !== null}
      headingMarks={editorSettings.headingMarks}
      outlineShown={documents.activeFile !== null && editorSettings.showOutline}
      toolbar={{ stats: { projects: NO_PROJECTS, statistic, counts }, ...boardButton(planner) }}
      rightPanel={
        <SidePanel
          width={layout.showRightPanel && !layout.focusMode ? layout.rightPanelWidth : 0}
          path={documents.activeFile}
          documentName={documents.activeFile ? documentName(documents.activeFile) : null}
          metadata={documents.activeFile ? (documents.fileDataMap[documents.activeFile] ?? null) : null}
          dataOf={(path) => documents.fileDataMap[path]}
          onOpenDocument={(path) => void frame.documents.requestDocumentActivation({ path, source: "tree" })}
          onDropItemOutside={(area, path, id, point) => area === "tasks" && planner.dropTaskAt(path, id, point)}
          pickResource={(folder) =>
            (frame.client.pickLocalResourceGrant({ folder }) as Promise<PickedResource | null>).catch((error) => {
              frame.showErrorToast(errorText(error));
              return null;
            })
          }
          onOpenResource={(resource) => {
            // Web addresses wait for the browser hand-over; local files and folders open now.
            if (resource.type === "file" || resource.type === "folder") frame.client.openLocalResource(resource.url, false).catch((error) => frame.showErrorToast(errorText(error)));
          }}
          settings={sidePanelSettingsFrom(settings)}
          onSettingsChange={(patch) => frame.updateSettings(patch)}
          onItemsChange={(path, change) => {
            const current = frame.documents.state.get().fileDataMap[path];
            const patch = current && change(current);
            if (patch) frame.documents.updateFileData(path, patch);
          }}
        />
      }
      sidebar={
        <Sidebar
          controller={frame.sidebar}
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
            else if (key === "mode:editor" || key === "mode:planner" || key === "mode:board") frame.setMode(key.slice(5) as AppMode);
          }}
          settings={settings}
          activeFile={documents.activeFile}
          openPaths={documents.openFiles.map((open) => open.path)}
          loaded={documents.fileDataMap}
          onRowContextMenu={libraryMenu.onRowContextMenu}
        />
      }
      panes={{
        planner: () => <PlannerPane frame={frame} services={planner} />,
        board: () => <BoardPane frame={frame} services={planner} />,
        editor: () => (
          <EditorPane
            documents={frame.documents}
            values={editorSettings}
            onSettingChange={(key, value) => frame.updateSettings(editorSettingData(editorSource, key, value))}
            focusMode={layout.focusMode}
            onFocusModeChange={(on) => frame.updateSettings({ focusMode: on })}
            theme={theme}
            statistic={statistic}
            onStatisticChange={setStatistic}
          />
        ),
      }}
      overlays={
        <>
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
          <Notices center={frame.notices} />
          <AutomationOverlay serving={automation} />
          {status.repair ? <RepairOverlay /> : null}
        </>
      }
    />
  );
}
