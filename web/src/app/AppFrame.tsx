// The application frame: it owns the state that several views share and
// composes the views; the logic lives in the frame controller.
import { useDocumentSetState } from "../activation";
import { WindowLayout, resolveTheme, useSystemPrefersDark, useTextCounts, type AppMode } from "../frameLayout";
import { Notices } from "../notices";
import { CloseFailureDialog } from "./CloseFailureDialog";
import { EditorPane } from "./EditorPane";
import { layoutPatchToData, layoutSettingsFrom } from "./layoutBinding";
import { RepairOverlay } from "./RepairOverlay";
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
  return (
    <WindowLayout
      settings={layout}
      onSettingsChange={(patch) => frame.updateSettings(layoutPatchToData(patch))}
      appMode={appMode}
      previousMode={frame.previousMode}
      onModeChange={(mode) => frame.setMode(mode)}
      hasDocument={documents.activeFile !== null}
      toolbar={{ stats: { projects: NO_PROJECTS, statistic: "words", counts } }}
      panes={{ editor: () => <EditorPane documents={frame.documents} settings={settings} theme={theme} /> }}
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
