// The toolbar's Projects picker: which Projects are active (the sidebar
// tabs), how their tabs combine, saved views, planning a Project, and in
// manage mode ordering, renaming and deleting Projects and choosing what
// each one's sidebar tab, tools and connected webpages show.
import { useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { DialogOverlay } from "../../ui/DialogOverlay";
import {
  DRAG_THRESHOLD, dropIndexAt, fewerTabs, isCurrentView, moreTabs, projectNameProblem, reorderedIds, viewDescription, viewNameProblem, type PickerProject,
  type SavedView,
} from "./pickerRules";
import { wholeSiteSwitchable } from "../../model/browser/projectPages";
import "./projectsPicker.css";

export const TOOLS = [["notes", "Notes"], ["tasks", "Tasks"], ["resources", "Resources"], ["socials", "Socials"]] as const;
export type Tool = (typeof TOOLS)[number][0];

/** A webpage connected to a Project: the browser brings the Project up on it (on any page of its site with `site`). */
export interface ConnectedWebpage {
  url: string;
  title: string;
  site?: boolean;
}

export interface ProjectWebpages {
  pagesOf(projectId: string): readonly ConnectedWebpage[];
  onOpen(url: string): void;
  onDisconnect(projectId: string, url: string): void;
  onWholeSite(projectId: string, url: string, on: boolean): void;
}

export interface ProjectsPickerProps {
  projects: readonly PickerProject[];
  /** The shortcut of each of the first nine Projects' sidebar tabs, as shown. */
  shortcuts: readonly string[];
  /** The tools each Project hides. */
  hiddenTools(projectId: string): readonly string[];
  onHiddenTools(projectId: string, hidden: string[]): void;
  activeIds: readonly string[];
  combineMode: "or" | "and";
  tabLimit: number;
  recentFirst: boolean;
  views: readonly SavedView[];
  organized: boolean;
  manage: boolean;
  onManage(on: boolean): void;
  onSelect(ids: string[]): void;
  onSettings(patch: { projectCombineMode?: "or" | "and"; sidebarTabLimit?: number; sidebarRecentProjects?: boolean; savedProjectViews?: SavedView[] }): void;
  onCreate(name: string): Promise<boolean>;
  onRename(id: string, name: string): Promise<boolean>;
  onDelete(id: string): Promise<boolean>;
  onOrganize?(): void;
  newId(): string;
  /** The Delete dialog is open: the picker must stay when the pointer leaves. */
  onDeleting?(open: boolean): void;
  /** Why the last operation was refused or failed; shown under the list. */
  error?: string | null;
  /** Opens the Add-to-Planner menu for the Project at that point (under its button). */
  onAddToPlanner?(project: PickerProject, at: { x: number; y: number }): void;
  onOpenOverview?(projectId: string): void;
  /** The Projects in the order a grip drag left them. */
  onReorder?(ids: string[]): void;
  /** What the Project's sidebar tab shows: the sidebar's section settings for that tab. */
  sidebarSettings?(project: PickerProject): ReactNode;
  /** The webpages connected to each Project; absent where there is no embedded browser. */
  webpages?: ProjectWebpages;
}

/** The button that opens the Add-to-Planner menu under itself. */
function PlanButton({ project, onAddToPlanner }: { project: PickerProject; onAddToPlanner?: ProjectsPickerProps["onAddToPlanner"] }) {
  if (!onAddToPlanner) return null;
  const label = `Add ${project.name} to Planner`;
  return (
    <button
      type="button"
      className="projects-picker__plan"
      aria-label={label}
      title={label}
      onClick={(event) => {
        const box = event.currentTarget.getBoundingClientRect();
        onAddToPlanner(project, { x: box.left, y: box.bottom });
      }}
    >
      🗓
    </button>
  );
}

type Drag = { id: string; startY: number; active: boolean; index: number };

/** Grip drags: a press becomes a drag after a few pixels; the drop line follows the rows under the pointer. */
function useGripDrag(ids: readonly string[], onReorder: ((ids: string[]) => void) | undefined) {
  const list = useRef<HTMLUListElement>(null);
  // The drag as the pointer events left it: a quick drag can deliver its
  // moves and release before the page renders again, so the handlers never
  // read the rendered state. The state only draws the drop line.
  const current = useRef<Drag | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const follow = (next: Drag | null) => {
    current.current = next;
    setDrag(next);
  };
  const middles = () =>
    [...(list.current?.querySelectorAll<HTMLElement>(":scope > [data-project-id]") ?? [])].map((row) => {
      const box = row.getBoundingClientRect();
      return box.top + box.height / 2;
    });
  const grip = (id: string) => ({
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      if (event.button !== 0 || !onReorder) return;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      follow({ id, startY: event.clientY, active: false, index: ids.indexOf(id) });
    },
    onPointerMove: (event: PointerEvent<HTMLElement>) => {
      const moving = current.current;
      if (!moving || moving.id !== id) return;
      if (!moving.active && Math.abs(event.clientY - moving.startY) <= DRAG_THRESHOLD) return;
      follow({ ...moving, active: true, index: dropIndexAt(middles(), event.clientY) });
    },
    onPointerUp: () => {
      const dropped = current.current;
      if (dropped?.active && dropped.id === id) {
        const next = reorderedIds(ids, id, dropped.index);
        if (next.some((other, at) => other !== ids[at])) onReorder?.(next);
      }
      follow(null);
    },
    onPointerCancel: () => follow(null),
  });
  /** The row the drop line sits above, or the list's end. */
  const dropBefore = drag?.active ? drag.index : null;
  return { list, grip, dropBefore };
}

/** A one-line name field: Enter submits, Escape cancels; the text stays selected after a refusal. */
function NameField(props: { placeholder: string; label: string; initial?: string; busy?: boolean; submitLabel: string; cancelLabel: string; onSubmit(name: string): Promise<string | null>; onCancel(): void }) {
  const [value, setValue] = useState(props.initial ?? "");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (input: HTMLInputElement | null) => {
    setBusy(true);
    const refused = await props.onSubmit(value);
    setBusy(false);
    // An empty text: the operation failed and said why elsewhere; the name stays selected to try again.
    setProblem(refused || null);
    if (refused !== null) input?.select();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void submit(event.currentTarget);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      props.onCancel();
    }
  };
  return (
    <div className="projects-picker__field">
      <input autoFocus aria-label={props.label} placeholder={props.placeholder} value={value} disabled={busy} aria-busy={busy} onChange={(e) => setValue(e.target.value)} onKeyDown={onKeyDown} />
      <button type="button" aria-label={props.submitLabel} title={props.submitLabel} disabled={busy} onClick={(e) => void submit(e.currentTarget.parentElement?.querySelector("input") ?? null)}>✓</button>
      <button type="button" aria-label={props.cancelLabel} title={props.cancelLabel} onClick={props.onCancel}>✕</button>
      {problem ? <p className="projects-picker__problem" role="alert">{problem}</p> : null}
    </div>
  );
}

export function DeleteProjectDialog({ name, onDelete, onCancel }: { name: string; onDelete(): void; onCancel(): void }) {
  const [typed, setTyped] = useState("");
  const ready = typed === "DELETE";
  return (
    <DialogOverlay role="alertdialog" aria-label="Delete project?" className="delete-project-dialog" onRequestClose={onCancel}>
      <h2>Delete project?</h2>
      <p>
        This only works after every Folder has been moved and every link removed. Velmar removes the empty Project folder; files and Folders are never deleted, and
        its Boards are kept.
      </p>
      <input
        autoFocus
        aria-label={`Type DELETE to confirm deleting ${name}`}
        placeholder="Type DELETE to confirm"
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && ready) onDelete();
        }}
      />
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--danger" disabled={!ready} onClick={onDelete}>Delete project</button>
      </div>
    </DialogOverlay>
  );
}

/** One checkbox per tool; the last one enabled cannot be turned off. */
function ToolChoices({ project, hidden, onChange }: { project: PickerProject; hidden: readonly string[]; onChange(hidden: string[]): void }) {
  const enabled = TOOLS.filter(([tool]) => !hidden.includes(tool)).length;
  return (
    <fieldset className="projects-picker__tools">
      {TOOLS.map(([tool, label]) => {
        const on = !hidden.includes(tool);
        const last = on && enabled === 1;
        return (
          <label key={tool} title={last ? "Keep at least one tool enabled" : undefined}>
            <input
              type="checkbox"
              aria-label={`Enable ${label} for ${project.name}`}
              checked={on}
              disabled={last}
              onChange={() => onChange(on ? [...hidden, tool] : hidden.filter((t) => t !== tool))}
            />{" "}
            {label}
          </label>
        );
      })}
    </fieldset>
  );
}

const hostOf = (url: string): string | null => {
  try {
    return new URL(url).hostname || null;
  } catch {
    return null;
  }
};

function WebpageChoices({ project, webpages }: { project: PickerProject; webpages: ProjectWebpages }) {
  const pages = webpages.pagesOf(project.id);
  if (pages.length === 0) return <p className="projects-picker__webpages-empty">Right-click a webpage in the Browser and choose Connect Webpage to Project.</p>;
  return (
    <section className="projects-picker__webpages" aria-label="Connected webpages">
      <h3>Connected webpages</h3>
      <ul>
        {pages.map((page) => (
          <li key={page.url}>
            <button type="button" className="projects-picker__webpage" onClick={() => webpages.onOpen(page.url)}>
              <span className="projects-picker__webpage-title">{page.title || page.url}</span>
              <span className="projects-picker__webpage-address">{page.url}</span>
            </button>
            <label title={`Open ${project.name} from any webpage of ${hostOf(page.url) ?? "this website"}, not only this one`}>
              <input type="checkbox" checked={page.site === true} disabled={!wholeSiteSwitchable(pages, page.url, page.site !== true)} onChange={() => webpages.onWholeSite(project.id, page.url, page.site !== true)} /> Whole website
            </label>
            <button type="button" aria-label="Disconnect this webpage" title="Disconnect this webpage" onClick={() => webpages.onDisconnect(project.id, page.url)}>
              ✕
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function ManageRows(props: ProjectsPickerProps) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<PickerProject | null>(null);
  const [tools, setTools] = useState<string | null>(null);
  const [sidebar, setSidebar] = useState<string | null>(null);
  const [webpages, setWebpages] = useState<string | null>(null);
  const drag = useGripDrag(props.projects.map((p) => p.id), props.onReorder);
  const closeDelete = () => {
    setDeleting(null);
    props.onDeleting?.(false);
  };
  return (
    <>
      {!props.organized && props.onOrganize ? (
        <button type="button" className="projects-picker__organize" onClick={props.onOrganize}>Organize Project folders…</button>
      ) : null}
      <ul className="projects-picker__list" ref={drag.list}>
        {props.projects.map((project, index) => (
          <li
            key={project.id}
            className={`projects-picker__row${drag.dropBefore === index ? " projects-picker__row--drop-before" : ""}${drag.dropBefore === props.projects.length && index === props.projects.length - 1 ? " projects-picker__row--drop-after" : ""}`}
            data-project-id={project.id}
          >
            {props.onReorder ? (
              <span className="projects-picker__grip" aria-label={`Reorder ${project.name}`} title="Drag to reorder" {...drag.grip(project.id)}>⋮⋮</span>
            ) : null}
            {renaming === project.id ? (
              <NameField
                label={`Rename ${project.name}`}
                placeholder="Project name…"
                initial={project.name}
                submitLabel="Save project name"
                cancelLabel="Cancel renaming"
                onCancel={() => setRenaming(null)}
                onSubmit={async (name) => {
                  const problem = projectNameProblem(name, props.projects, project.id);
                  if (problem) return problem;
                  setRenaming(null);
                  await props.onRename(project.id, name.trim());
                  return null;
                }}
              />
            ) : (
              <>
                <span className="projects-picker__name">{project.name}</span>
                <PlanButton project={project} onAddToPlanner={props.onAddToPlanner} />
                {project.hasOverview && props.onOpenOverview ? (
                  <button type="button" aria-label="Open Overview" title="Open Overview" onClick={() => props.onOpenOverview?.(project.id)}>📄</button>
                ) : null}
                {props.sidebarSettings ? (
                  <button type="button" title="Choose what this project's sidebar tab shows" aria-expanded={sidebar === project.id} onClick={() => setSidebar(sidebar === project.id ? null : project.id)}>
                    Sidebar
                  </button>
                ) : null}
                <button type="button" title="Choose the tools this project uses" aria-expanded={tools === project.id} onClick={() => setTools(tools === project.id ? null : project.id)}>Tools</button>
                {props.webpages ? (
                  <button type="button" title="Webpages that open this project in the Browser" aria-expanded={webpages === project.id} onClick={() => setWebpages(webpages === project.id ? null : project.id)}>
                    Webpages
                  </button>
                ) : null}
                <button type="button" aria-label="Rename project" title="Rename project" onClick={() => setRenaming(project.id)}>✎</button>
                <button
                  type="button"
                  aria-label="Delete project"
                  title="Delete project"
                  onClick={() => {
                    setDeleting(project);
                    props.onDeleting?.(true);
                  }}
                >
                  🗑
                </button>
              </>
            )}
            {sidebar === project.id && props.sidebarSettings ? (
              <section className="projects-picker__sidebar-tab" aria-label="Sidebar tab">
                <h3>Sidebar tab</h3>
                {props.sidebarSettings(project)}
              </section>
            ) : null}
            {webpages === project.id && props.webpages ? <WebpageChoices project={project} webpages={props.webpages} /> : null}
            {tools === project.id ? <ToolChoices project={project} hidden={props.hiddenTools(project.id)} onChange={(hidden) => props.onHiddenTools(project.id, hidden)} /> : null}
          </li>
        ))}
      </ul>
      {deleting ? (
        <DeleteProjectDialog
          name={deleting.name}
          onCancel={closeDelete}
          onDelete={() => {
            const id = deleting.id;
            closeDelete();
            void props.onDelete(id);
          }}
        />
      ) : null}
    </>
  );
}

function SavedViews(props: ProjectsPickerProps) {
  const [saving, setSaving] = useState(false);
  const current = props.views.some((view) => isCurrentView(view, props.activeIds, props.combineMode));
  return (
    <section className="projects-picker__section" aria-label="Saved views">
      <h3>Saved views</h3>
      {saving ? (
        <NameField
          label="View name"
          placeholder="View name…"
          submitLabel="Save view"
          cancelLabel="Cancel saving view"
          onCancel={() => setSaving(false)}
          onSubmit={async (name) => {
            const problem = viewNameProblem(name, props.views);
            if (problem) return problem;
            setSaving(false);
            const view: SavedView = { id: props.newId(), name: name.trim(), projectIds: [...props.activeIds], combine: props.combineMode };
            props.onSettings({ savedProjectViews: [...props.views, view] });
            return null;
          }}
        />
      ) : (
        <button type="button" title="Save the current selection as a view" disabled={current} onClick={() => setSaving(true)}>Save current view</button>
      )}
      {props.views.length === 0 ? <p className="projects-picker__empty">Select projects, then save them as a view.</p> : null}
      <ul className="projects-picker__list">
        {props.views.map((view) => (
          <li key={view.id} className="projects-picker__row">
            <button
              type="button"
              className="projects-picker__name"
              onClick={() => {
                props.onSelect(view.projectIds.filter((id) => props.projects.some((p) => p.id === id)));
                props.onSettings({ projectCombineMode: view.combine });
              }}
            >
              {view.name} <small>{viewDescription(view)}</small>
            </button>
            <button type="button" aria-label={`Delete view ${view.name}`} onClick={() => props.onSettings({ savedProjectViews: props.views.filter((v) => v.id !== view.id) })}>✕</button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function NormalRows(props: ProjectsPickerProps) {
  const [adding, setAdding] = useState(false);
  const active = new Set(props.activeIds);
  const toggle = (id: string) => props.onSelect(active.has(id) ? props.activeIds.filter((other) => other !== id) : [...props.activeIds, id]);
  const fewer = fewerTabs(props.tabLimit, props.projects.length);
  const more = moreTabs(props.tabLimit, props.projects.length);
  const combinable = props.activeIds.length > 1;
  return (
    <>
      <div className="projects-picker__row">
        <label className="projects-picker__all">
          <input type="checkbox" checked={props.activeIds.length === 0} onChange={() => props.onSelect([])} /> All projects
        </label>
        <button type="button" aria-label="Add project" title="Add project" onClick={() => setAdding(true)}>+</button>
      </div>
      {adding ? (
        <NameField
          label="Project name"
          placeholder="Project name…"
          submitLabel="Create project"
          cancelLabel="Cancel adding project"
          onCancel={() => setAdding(false)}
          onSubmit={async (name) => {
            const problem = projectNameProblem(name, props.projects);
            if (problem) return problem;
            if (await props.onCreate(name.trim())) {
              setAdding(false);
              return null;
            }
            return "";
          }}
        />
      ) : null}
      {props.projects.length === 0 ? <p className="projects-picker__empty">No projects yet</p> : null}
      <ul className="projects-picker__list">
        {props.projects.map((project, index) => (
          <li key={project.id} className={`projects-picker__row${active.has(project.id) ? "" : " projects-picker__row--dimmed"}`} data-project-id={project.id}>
            <input type="checkbox" aria-label={`Include ${project.name} in project filter`} checked={active.has(project.id)} onChange={() => toggle(project.id)} />
            <button type="button" className="projects-picker__name" onClick={() => props.onSelect([project.id])}>{project.name}</button>
            {index < 9 && props.shortcuts[index] ? <kbd title={`${props.shortcuts[index]} toggles ${project.name}`}>{props.shortcuts[index]}</kbd> : null}
            <PlanButton project={project} onAddToPlanner={props.onAddToPlanner} />
            {index === 8 && props.projects.length > 9 ? <hr /> : null}
          </li>
        ))}
      </ul>
      <section className="projects-picker__section" aria-label="Sidebar tabs">
        <h3>Sidebar tabs</h3>
        <div role="group" title={combinable ? "Or: one sidebar tab per project. And: one tab with all selected projects." : "Select more than one project to combine them"}>
          {(["or", "and"] as const).map((mode) => (
            <button key={mode} type="button" disabled={!combinable} aria-pressed={props.combineMode === mode} onClick={() => props.onSettings({ projectCombineMode: mode })}>
              {mode === "or" ? "Or" : "And"}
            </button>
          ))}
        </div>
        <div className="projects-picker__stepper" title="Most tabs the left sidebar shows">
          Max tabs
          <button type="button" aria-label="Show fewer tabs" disabled={fewer === null} onClick={() => fewer !== null && props.onSettings({ sidebarTabLimit: fewer })}>−</button>
          <output>{props.tabLimit === 0 ? "All" : props.tabLimit}</output>
          <button type="button" aria-label="Show more tabs" disabled={more === null} onClick={() => more !== null && props.onSettings({ sidebarTabLimit: more })}>+</button>
        </div>
        <label title="Show the most recently opened projects first">
          <input type="checkbox" role="switch" checked={props.recentFirst} onChange={(e) => props.onSettings({ sidebarRecentProjects: e.target.checked })} /> Recent projects
        </label>
      </section>
      <SavedViews {...props} />
    </>
  );
}

export function ProjectsPicker(props: ProjectsPickerProps) {
  return (
    <div className="toolbar-picker-popover projects-picker" role="dialog" aria-label="Projects">
      <header className="projects-picker__header">
        <h2>{props.manage ? "Manage projects" : "Projects"}</h2>
        <button type="button" onClick={() => props.onManage(!props.manage)}>{props.manage ? "Done" : "Manage"}</button>
      </header>
      {props.manage ? <ManageRows {...props} /> : <NormalRows {...props} />}
      {props.error ? <p className="projects-picker__problem" role="alert">{props.error}</p> : null}
    </div>
  );
}
