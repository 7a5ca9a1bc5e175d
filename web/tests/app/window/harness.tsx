// A stand-in for the frame: holds the layout settings and the mode the way the frame does.
import { useState } from "react";
import { LAYOUT_DEFAULTS, WindowLayout, type AppMode, type BrowserButtonWrapper, type LayoutSettings, type PaneRenderers, type TextSource, type WindowControls } from "../../../src/app/window";

export type HarnessProps = {
  initial?: Partial<LayoutSettings>;
  mode?: AppMode;
  panes?: PaneRenderers;
  onChange?: (patch: Partial<LayoutSettings>) => void;
  onMode?: (mode: AppMode) => void;
  windowControls?: WindowControls;
  hasDocument?: boolean;
  loading?: boolean;
  browserButtonWrapper?: BrowserButtonWrapper;
};

/** A document text that never changes, for the toolbar's count. */
export const fixedText = (text: string): TextSource => ({ read: () => text, subscribe: () => () => {} });

export let switchMode: (mode: AppMode) => void = () => {};

export function Harness({ initial, mode = "editor", panes = {}, onChange, onMode, windowControls, hasDocument = true, loading, browserButtonWrapper }: HarnessProps) {
  const [settings, setSettings] = useState<LayoutSettings>({ ...LAYOUT_DEFAULTS, ...initial });
  const [modes, setModes] = useState<{ current: AppMode; previous: AppMode | null }>({ current: mode, previous: null });
  const changeMode = (next: AppMode) => {
    onMode?.(next);
    setModes((state) => (state.current === next ? state : { current: next, previous: state.current }));
  };
  switchMode = changeMode;
  return (
    <WindowLayout
      settings={settings}
      onSettingsChange={(patch) => {
        onChange?.(patch);
        setSettings((current) => ({ ...current, ...patch }));
      }}
      appMode={modes.current}
      previousMode={modes.previous}
      onModeChange={changeMode}
      hasDocument={hasDocument}
      loading={loading}
      browserButtonWrapper={browserButtonWrapper}
      toolbar={{
        stats: { projects: { hasProjects: false, selectedNames: [], combineMode: "or" }, statistic: "words", text: fixedText("three short words") },
        windowControls,
      }}
      sidebar={<div className="test-sidebar">Folders</div>}
      rightPanel={<div className="test-right">Notes</div>}
      panes={panes}
    />
  );
}
