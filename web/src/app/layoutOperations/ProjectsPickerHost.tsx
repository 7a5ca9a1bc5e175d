// The toolbar's Projects button and its picker, bound to the frame: the
// selection and tab settings are saved keys, creating, renaming and deleting
// Projects are layout operations.
import { useState } from "react";
import { resolveActiveSelection } from "../../model/appState/boards";
import type { BoardRecord, ProjectRecord } from "../../model/appState";
import { ProjectsPicker, type SavedView } from "../../views/projectsPicker";
import type { ProjectsPickerHost, ProjectsSelection } from "../window/StatsButton";
import type { FrameController } from "../frameController";
import { useCell } from "../useFrameController";
import { displayCombination, shortcutBindings } from "../../stores/shortcuts";

type Rec = Record<string, unknown>;
const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const randomId = () => (typeof crypto !== "undefined" && "randomUUID" in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random().toString(36).slice(2)}`);

export function useProjectsPicker(frame: FrameController): { projects: ProjectsSelection; picker: ProjectsPickerHost } {
  const settings = useCell(frame.settings) as Rec;
  const [open, setOpen] = useState(false);
  const [manage, setManage] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const projects = list<ProjectRecord>(settings.projects);
  const activeIds = list<string>(settings.activeProjectIds).filter((id) => projects.some((p) => p.id === id));
  const combineMode = settings.projectCombineMode === "and" ? "and" : "or";
  const select = (ids: string[]) => {
    const current = frame.settings.get();
    frame.updateSettings({ ...resolveActiveSelection(list<ProjectRecord>(current.projects), list<BoardRecord>(current.boards), ids, undefined) });
  };
  const layout = frame.layout;
  const content = (
    <ProjectsPicker
      projects={projects.map((p) => ({ id: p.id, name: p.name }))}
      shortcuts={Array.from({ length: 9 }, (_, i) => {
        const binding = shortcutBindings.bindingsOf(`sidebar.tab${i + 1}`)[0];
        return binding ? displayCombination(binding) : "";
      })}
      hiddenTools={(id) => projects.find((p) => p.id === id)?.hiddenRightPanelTabs ?? []}
      onHiddenTools={(id, hidden) =>
        frame.updateSettings({ projects: list<ProjectRecord>(frame.settings.get().projects).map((p) => (p.id === id ? { ...p, hiddenRightPanelTabs: hidden } : p)) })
      }
      activeIds={activeIds}
      combineMode={combineMode}
      tabLimit={typeof settings.sidebarTabLimit === "number" ? settings.sidebarTabLimit : 0}
      recentFirst={settings.sidebarRecentProjects === true}
      views={list<SavedView>(settings.savedProjectViews)}
      organized={(settings.projectLayout as Rec | undefined)?.migrationStatus === "organized"}
      manage={manage}
      onManage={setManage}
      onSelect={select}
      onSettings={(patch) => frame.updateSettings(patch)}
      onCreate={(name) => layout.lifecycle.createProject(name)}
      onRename={(id, name) => layout.operations.renameProject(id, name)}
      onDelete={(id) => layout.lifecycle.deleteProject(id)}
      onOrganize={() => {
        setOpen(false);
        setManage(false);
        layout.organizing.update(() => true);
      }}
      newId={() => `view-${randomId()}`}
      onDeleting={setDeleting}
    />
  );
  return {
    projects: { hasProjects: projects.length > 0, selectedNames: projects.filter((p) => activeIds.includes(p.id)).map((p) => p.name), combineMode },
    picker: {
      open,
      pinned: manage || deleting,
      onOpen: () => setOpen(true),
      onClose: () => {
        setOpen(false);
        setManage(false);
      },
      content,
    },
  };
}
