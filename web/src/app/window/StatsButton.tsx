import { FolderKanban } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { useDismiss } from "../../ui";
import type { ProjectLabelMode } from "./layoutSettings";
import { projectsLabel, type ProjectCombineMode } from "./statsLabels";
import { statisticLabel, useTextCounts, type Statistic, type TextSource } from "./textStats";

export const PICKER_CLOSE_DELAY_MS = 140;

export type ProjectsSelection = { hasProjects: boolean; selectedNames: readonly string[]; combineMode: ProjectCombineMode };

export type ProjectsPickerHost = {
  open: boolean;
  /** Where a sidebar tab opened it; null when it hangs from this button. */
  at: { x: number; y: number } | null;
  /** In manage mode or with its delete dialog open the picker stays when the pointer leaves. */
  pinned: boolean;
  onOpen: (at?: { x: number; y: number }) => void;
  onClose: () => void;
  content?: ReactNode;
};

export type StatsButtonProps = {
  projects: ProjectsSelection;
  projectLabelMode: ProjectLabelMode;
  showProjectsButton: boolean;
  statistic: Statistic;
  /** The current document's text: the button counts it itself, so a new count redraws only the button. */
  text: TextSource;
  picker?: ProjectsPickerHost;
};

/** The selected Projects, or the current document's statistic when there are no Projects; opens the Projects picker. */
export function StatsButton({ projects, projectLabelMode, showProjectsButton, statistic, text, picker }: StatsButtonProps) {
  const counts = useTextCounts(text);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const wrapper = useRef<HTMLDivElement>(null);
  const latest = useRef(picker);
  latest.current = picker;
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  // A press elsewhere, or Escape, closes the picker hanging from this button; a sidebar tab
  // (not its add button) or a dialog keeps it.
  useDismiss([wrapper], () => latest.current?.onClose(), !!picker?.open && picker.at === null, (target) => !!target.closest?.(".sidebar-tab, .dialog-overlay"));

  if (projects.hasProjects && !showProjectsButton) return null;

  const open = () => {
    clearTimeout(closeTimer.current);
    if (!latest.current?.open) latest.current?.onOpen();
  };
  const leave = () => {
    clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => {
      const current = latest.current;
      if (current?.open && !current.pinned) current.onClose();
    }, PICKER_CLOSE_DELAY_MS);
  };

  let content: ReactNode;
  if (projects.hasProjects) {
    const label = projectsLabel(projectLabelMode, projects.selectedNames, projects.combineMode);
    content = label ?? <FolderKanban aria-label="Projects" size={16} />;
  } else {
    content = statisticLabel(statistic, counts);
  }

  return (
    <div ref={wrapper} className="stats-btn-wrapper" onMouseEnter={open} onMouseLeave={leave}>
      <button type="button" className="stats-btn" aria-haspopup={projects.hasProjects ? "dialog" : undefined} aria-expanded={picker?.open} onClick={open}>
        {content}
      </button>
      {picker?.open && picker.at === null && picker.content}
    </div>
  );
}
