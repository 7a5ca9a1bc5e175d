// The application frame: it owns the state that several views share and
// composes the views; the logic lives in the frame controller.
import { useState } from "react";
import { useDocumentSetState } from "../stores/activation";
import { resolveTheme, useSystemPrefersDark } from "../model/theme";
import { WindowLayout, editorSettingsInForce, useTextCounts, type AppMode, type Statistic } from "./window";
import { Notices } from "../ui";
import { CloseFailureDialog } from "./CloseFailureDialog";
import { EditorPane } from "./EditorPane";
import { editorSettingData, editorSettingsSource } from "./editorSettingsBinding";
import { layoutPatchToData, layoutSettingsFrom } from "./layoutBinding";
import { RepairOverlay } from "./RepairOverlay";
import { Sidebar } from "../views/sidebar";
import { useCell, useFrameController } from "./useFrameController";

const NO_PROJECTS = { hasProjects: false, selectedNames: [], combineMode: "or" as const };

export function AppFrame() {
  const frame = useFrameController();
  const status = useCell(frame.status);
  const settings = useCell(frame.settings);
  const documents = useDocumentSetState(frame.documents);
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
      toolbar={{ stats: { projects: NO_PROJECTS, statistic, counts } }}
      sidebar={
        <Sidebar
          controller={frame.sidebar}
          drag={frame.treeDrag}
          settings={settings}
          activeFile={documents.activeFile}
          openPaths={documents.openFiles.map((open) => open.path)}
          loaded={documents.fileDataMap}
        />
      }
      panes={{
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
          <Notices center={frame.notices} />
          {status.repair ? <RepairOverlay /> : null}
        </>
      }
    />
  );
}
