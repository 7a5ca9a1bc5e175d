// The toolbar's Projects button and its picker, bound to the frame: the
// selection, order and tab settings are saved keys, creating, renaming and
// deleting Projects are layout operations, and planning a Project opens the
// planner's Add-to-Planner menu.
import { Suspense, useState } from "react";
import { libraryFacts, PlannerContextMenu, type MenuActions } from "../../views/contextMenus";
import { SectionRows } from "../../views/sidebar";
import { overviewFilePath } from "../../model/sidebar/overview";
import { resolveActiveSelection } from "../../model/appState/boards";
import type { BoardRecord, ProjectRecord } from "../../model/appState";
import type { ProjectPage } from "../../model/appState/types";
import { pagesOfProject, withoutProjectPage, withWholeSite } from "../../model/browser/projectPages";
import { browserClient } from "../../platform/native/browserClient";
import { lazyWithPreload, type PreloadableComponent } from "../../ui";
import type { ProjectsPickerProps, SavedView } from "../../views/projectsPicker";
import type { ProjectsPickerHost, ProjectsSelection } from "../window/StatsButton";
import type { FrameController } from "../frameController";
import { useCell } from "../useFrameController";
import { ClosedUnavailable, LoadFailureBoundary } from "../loadFailure";
import { displayCombination, shortcutBindings } from "../../stores/shortcuts";

/** The picker loads when first opened, or in the background once the frame is ready. */
export const ProjectsPicker = lazyWithPreload<ProjectsPickerProps>(() => import("../../views/projectsPicker").then((module) => ({ default: module.ProjectsPicker })));

export const PICKER_UNAVAILABLE = "The Projects picker could not be loaded. Try again.";


type Rec = Record<string, unknown>;
const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const randomId = () => (typeof crypto !== "undefined" && "randomUUID" in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random().toString(36).slice(2)}`);

/** The Projects in a new order, in the saved mirror and the layout record alike (they must agree). */
export function withProjectOrder(record: Rec, ids: readonly string[]): Rec {
  const ordered = (value: unknown) => {
    const entries = list<Rec>(value);
    const rank = (entry: Rec) => {
      const at = ids.indexOf(String(entry.id));
      return at < 0 ? ids.length : at;
    };
    return [...entries].sort((a, b) => rank(a) - rank(b));
  };
  const layout = record.projectLayout as Rec | undefined;
  return { projects: ordered(record.projects), ...(layout ? { projectLayout: { ...layout, projects: ordered(layout.projects) } } : {}) };
}

type PlanningMenu = { projectId: string; name: string; at: { x: number; y: number } };

/** `Picker` is the picker as it loads. */
export function useProjectsPicker(
  frame: FrameController,
  menuActions?: MenuActions,
  Picker: PreloadableComponent<ProjectsPickerProps> = ProjectsPicker,
): { projects: ProjectsSelection; picker: ProjectsPickerHost } {
  const settings = useCell(frame.settings) as Rec;
  const [open, setOpen] = useState(false);
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const [manage, setManage] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [planning, setPlanning] = useState<PlanningMenu | null>(null);
  const [error, setError] = useState<string | null>(null);
  /** Runs a Project operation whose refusals show under the picker's list. */
  const saying = <T,>(run: (say: (text: string) => void) => Promise<T>) => {
    setError(null);
    return run(setError);
  };
  const projects = list<ProjectRecord>(settings.projects);
  const activeIds = list<string>(settings.activeProjectIds).filter((id) => projects.some((p) => p.id === id));
  const combineMode = settings.projectCombineMode === "and" ? "and" : "or";
  const select = (ids: string[]) => {
    const current = frame.settings.get();
    frame.updateSettings({ ...resolveActiveSelection(list<ProjectRecord>(current.projects), list<BoardRecord>(current.boards), ids, undefined) });
  };
  const layout = frame.layout;
  const close = () => {
    setOpen(false);
    setAt(null);
    setManage(false);
    setPlanning(null);
    setError(null);
  };
  // Says so, closes the picker, and has its next opening load it again.
  const unavailable = () => {
    frame.showErrorToast(PICKER_UNAVAILABLE);
    Picker.retry().catch(() => undefined);
    close();
  };
  const content = (
    <LoadFailureBoundary fallback={() => <ClosedUnavailable onShown={unavailable} />}>
      <Suspense fallback={null}>
        <Picker
          projects={projects.map((p) => ({ id: p.id, name: p.name, hasOverview: overviewFilePath(p) !== null }))}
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
          onCreate={(name) => saying((say) => layout.lifecycle.createProject(name, say))}
          onRename={(id, name) => saying((say) => layout.operations.renameProject(id, name, say))}
          onDelete={(id) => saying((say) => layout.lifecycle.deleteProject(id, say))}
          error={error}
          onOrganize={() => {
            close();
            layout.organizing.update(() => true);
          }}
          newId={() => `view-${randomId()}`}
          onDeleting={setDeleting}
          onAddToPlanner={menuActions ? (project, at) => setPlanning({ projectId: project.id, name: project.name, at }) : undefined}
          onOpenOverview={(id) => {
            const project = list<ProjectRecord>(frame.settings.get().projects).find((p) => p.id === id);
            const path = project ? overviewFilePath(project) : null;
            if (!path) return;
            close();
            void frame.sidebar.openInEditor(path);
          }}
          onReorder={(ids) => frame.updateSettings(withProjectOrder(frame.settings.get(), ids))}
          webpages={
            browserClient.available()
              ? {
                  pagesOf: (id) => pagesOfProject(list<ProjectPage>(settings.projectPages), id),
                  onOpen: (url) => {
                    close();
                    frame.browserOpening.openUrl(url);
                  },
                  onDisconnect: (id, url) => frame.updateSettings({ projectPages: withoutProjectPage(list<ProjectPage>(frame.settings.get().projectPages), id, url) }),
                  onWholeSite: (id, url, on) => frame.updateSettings({ projectPages: withWholeSite(list<ProjectPage>(frame.settings.get().projectPages), id, url, on) }),
                }
              : undefined
          }
          sidebarSettings={(project) => (
            <SectionRows settings={settings} scope={{ label: project.name, projectIds: [project.id] }} onChange={(patch) => frame.updateSettings(patch)} />
          )}
        />
        {planning && menuActions ? (
          <PlannerContextMenu
            target={{ kind: "addToPlanner", collection: "project", id: planning.projectId, label: planning.name }}
            point={planning.at}
            facts={libraryFacts(frame.settings.get(), { selection: [] })}
            actions={menuActions}
            onClose={() => setPlanning(null)}
          />
        ) : null}
      </Suspense>
    </LoadFailureBoundary>
  );
  return {
    projects: { hasProjects: projects.length > 0, selectedNames: projects.filter((p) => activeIds.includes(p.id)).map((p) => p.name), combineMode },
    picker: {
      open,
      at,
      pinned: manage || deleting || planning !== null,
      onOpen: (point) => {
        const show = () => {
          setAt(point ?? null);
          setOpen(true);
        };
        // Opened at a point, it is placed by its size as it opens: it opens once its module is in.
        if (point) void Picker.preload().then(show, show);
        else show();
      },
      onClose: close,
      content,
    },
  };
}
