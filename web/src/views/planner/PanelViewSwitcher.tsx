// The right panel's view pill with its view menu and the custom file chooser.
import { useEffect, useRef, useState } from "react";
import type { PanelView } from "../../model/appState/types";
import { displayName } from "../../model/resources/kinds";
import { PANEL_VIEW_LABELS } from "./panelViews";
import "./panelViewSwitcher.css";

export interface PanelViewCustom {
  /** The current view is narrowed by a custom list. */
  narrowed: boolean;
  /** Which views have a custom list to offer. */
  available: { folder: boolean; project: boolean };
  /** The files of the current view, when the user may choose among them. */
  files?: { path: string; shown: boolean }[];
  activeFile?: string | null;
  onToggleFile?: (path: string, shown: boolean) => void;
  onShowAll?: () => void;
}

export interface PanelViewSwitcherProps {
  view: PanelView;
  count: number;
  notice?: string;
  onChange: (view: PanelView, options: { custom: boolean }) => void;
  custom?: PanelViewCustom;
}

type OpenMenu = "views" | "files" | null;

export function PanelViewSwitcher({ view, count, notice, onChange, custom }: PanelViewSwitcherProps) {
  const [open, setOpen] = useState<OpenMenu>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const narrowed = view !== "file" && !!custom?.narrowed;
  const canChooseFiles = view !== "file" && !!custom?.files && custom.files.length > 0;

  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(null);
    };
    document.addEventListener("pointerdown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const choose = (next: PanelView, isCustom: boolean) => {
    setOpen(null);
    onChange(next, { custom: isCustom });
  };
  const status = notice ?? `${count} ${count === 1 ? "file" : "files"}`;
  const items: { label: string; view: PanelView; custom: boolean }[] = [
    { label: "Folder view", view: "folder", custom: false },
    ...(custom?.available.folder ? [{ label: "Custom view · Folder", view: "folder" as const, custom: true }] : []),
    { label: "Project view", view: "project", custom: false },
    ...(custom?.available.project ? [{ label: "Custom view · Project", view: "project" as const, custom: true }] : []),
    { label: "File view", view: "file", custom: false },
  ];
  const someHidden = custom?.files?.some((file) => !file.shown && file.path !== custom.activeFile) ?? false;

  return (
    <div className="panel-view-switcher" ref={rootRef}>
      <button
        type="button"
        className="panel-view-switcher__pill"
        title="Choose what the panel lists. Right-click to choose files."
        aria-haspopup="menu"
        aria-expanded={open === "views"}
        onClick={() => setOpen(open === "views" ? null : "views")}
        onContextMenu={(event) => {
          if (!canChooseFiles) return;
          event.preventDefault();
          setOpen("files");
        }}
      >
        {narrowed ? "Custom view" : PANEL_VIEW_LABELS[view]} · {status}
      </button>
      {view !== "file" && (
        <button type="button" className="panel-view-switcher__close" aria-label="Back to File view" title="Back to File view" onClick={() => choose("file", false)}>
          ×
        </button>
      )}
      {open === "views" && (
        <div role="menu" aria-label="Right panel view" className="panel-view-switcher__menu">
          {items.map((item) => {
            const current = item.view === view && (item.view === "file" || item.custom === narrowed);
            return (
              <button key={item.label} type="button" role="menuitemradio" aria-checked={current} onClick={() => choose(item.view, item.custom)}>
                <span className="panel-view-switcher__check" aria-hidden="true">
                  {current ? "✓" : ""}
                </span>
                {item.label}
              </button>
            );
          })}
        </div>
      )}
      {open === "files" && custom?.files && (
        <div role="menu" aria-label="Files in this view" className="panel-view-switcher__menu">
          {custom.files.map((file) => {
            const active = file.path === custom.activeFile;
            return (
              <label key={file.path} role="menuitemcheckbox" aria-checked={active || file.shown} title={active ? "The file you're in always shows" : undefined}>
                <input type="checkbox" checked={active || file.shown} disabled={active} onChange={(event) => custom.onToggleFile?.(file.path, event.target.checked)} />
                {displayName(file.path)}
              </label>
            );
          })}
          {someHidden && (
            <button type="button" role="menuitem" onClick={() => custom.onShowAll?.()}>
              Show all files
            </button>
          )}
        </div>
      )}
    </div>
  );
}
