// Organizing a library whose layout is still pending: every Project gets its
// own folder at the library root and every Folder moves into its Project's
// folder (or stays at the root), in one native transaction behind a
// recovery copy. The dialog shows the plan, asks where Folders linked to
// several Projects go, and follows the work step by step.
import { createStateCell, type StateCell } from "../../stores/activation";
import { folderSeparatorOf, organizePlan, type Group, type OrganizePlan, type PathRemap, type Project } from "../../model/projectLayout";
import { parentPath } from "../../platform/paths";
import { RepairNeeded, type LayoutClient, type LayoutOperation, type LayoutRunner, type Prepared } from "./runner";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value);
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export const PREPARING = "Preparing safely…";
export const PLAN_INCOMPLETE = "Choose one Project for every listed Folder before organizing.";
export const PROJECT_MARKER_MISMATCH = "A marked Project folder no longer matches the pending layout. Restart after restoring or repairing its marker.";
export const FOLDER_MARKER_MISMATCH = "A marked Folder no longer matches the pending layout. Restart after restoring or repairing its marker.";

/** The status line for each stage the core reports while it organizes. */
export const PROGRESS_TEXTS: Readonly<Record<string, string>> = {
  checking_library_started: "Checking library safely…",
  checking_library_complete: "Making recovery copy…",
  recovery_copy_started: "Making recovery copy…",
  recovery_copy_complete: "Verifying library one last time…",
  mutation_started: "Organizing Project folders…",
};

export type Choices = Readonly<Record<string, string | null>>;

/** The plan for the record as it is, with the user's choices for Folders several Projects list. */
export function planFor(record: Rec, library: string, choices: Choices = {}): OrganizePlan<Project, Group> | null {
  const layout = isRec(record.projectLayout) ? record.projectLayout : null;
  if (!layout || layout.migrationStatus === "organized") return null;
  return organizePlan({
    rootPath: library,
    projects: list<Project>(record.projects),
    fileGroups: list<Group>(record.fileGroups),
    activeProjectIds: list<string>(record.activeProjectIds),
    projectIdByGroup: choices,
    separator: folderSeparatorOf(record.layoutFolderSeparator),
  });
}

/** "Create 2 Project folders, move 3 Folders, leave 1 at the Velmar root, and make a recovery copy." */
export function organizeSummary(plan: Extract<OrganizePlan<Project, Group>, { kind: "ready" }>): string {
  const created = plan.projectFolders.length;
  const moved = plan.groupMoves.length;
  const atRoot = plan.layout.fileGroups.filter((f) => f.projectId === null).length;
  return `Create ${created} Project ${created === 1 ? "folder" : "folders"}, move ${moved} ${moved === 1 ? "Folder" : "Folders"}, leave ${atRoot} at the Velmar root, and make a recovery copy.`;
}

export interface OrganizeDeps {
  runner: LayoutRunner;
  client: LayoutClient;
  state(): Rec;
  library(): string | null;
  /**
   * Puts the committed organization into the page without a reload: the moved notes followed, the organized layout
   * applied. Resolves, once what the page is to show is read, to the one step that changes it.
   */
  applyOrganized(prepared: Prepared, remaps: PathRemap[]): Promise<() => void>;
}

export class OrganizeProjects {
  /** The dialog's status line. */
  readonly status: StateCell<string> = createStateCell(PREPARING);
  /** The dialog's error line: why organizing was refused or failed before anything changed. */
  readonly error: StateCell<string | null> = createStateCell<string | null>(null);

  constructor(private readonly deps: OrganizeDeps) {}

  /** A stage the core reported while organizing. */
  progress(stage: string): void {
    const text = PROGRESS_TEXTS[stage];
    if (text) this.status.update(() => text);
  }

  /** Runs the organization, applied in the page when it committed; the status goes back either way. */
  async organize(choices: Choices): Promise<boolean> {
    const { deps } = this;
    const library = deps.library() ?? "";
    const plan = planFor(deps.state(), library, choices);
    const ready = plan?.kind === "ready" ? plan : null;
    const tokens = new Map<string, string>();
    let listed: Promise<unknown> = Promise.resolve();
    const op: LayoutOperation = {
      label: "organizing Project folders",
      repairText: "Project folders need repair before they can be organized.",
      missingText: "Project folders need repair before they can be organized.",
      stateChangedText: "Saved app state changed and cannot be organized safely.",
      publishingText: "Wait for the current publishing action to finish, then try again.",
      transferText: (what) => `Wait for ${what} to finish, then try again.`,
      sayRefusal: (text) => this.error.update(() => text),
      afterDurable: () => this.status.update(() => "Preparing Project folders…"),
      refuse: () => (ready ? null : PLAN_INCOMPLETE),
      markers: () => [],
      plannedRemaps: () => {
        // The documents are on disk and held: one read of each folder the Folders lie in (most lie in the library root)
        // gives all their tokens, read while the state is saved and the documents are read.
        listed = Promise.all([...new Set(ready!.groupMoves.map((move) => parentPath(move.fromPath)))].map((parent) => deps.client.readDirectory(parent, { includeHidden: true })));
        listed.catch(() => undefined);
        return ready!.groupMoves.map((move) => ({ fromPath: move.fromPath, toPath: move.toPath }));
      },
      change: (record) => {
        const layout = isRec(record.projectLayout) ? record.projectLayout : {};
        const next = planFor(record, library, choices);
        if (next?.kind !== "ready") throw new Error("The organized app state could not be prepared safely.");
        return {
          ...record,
          projects: next.layout.projects,
          fileGroups: next.layout.fileGroups,
          activeProjectIds: next.layout.activeProjectIds,
          projectLayout: { ...layout, migrationStatus: "organized", disconnectedGroups: [] },
        };
      },
      beforeSend: async (prepared) => {
        this.status.update(() => "Checking Project folders…");
        const planned = new Map(ready!.projectFolders.map((p) => [p.projectId, p.folderPath]));
        if (prepared.scan.projects.some((p) => planned.get(p.id) !== p.folderPath)) throw new RepairNeeded(PROJECT_MARKER_MISMATCH);
        const moves = new Map(ready!.groupMoves.map((m) => [m.groupId, m]));
        const placed = new Map(ready!.layout.fileGroups.map((f) => [f.id, f.folderPath]));
        if (prepared.scan.groups.some((g) => g.folderPath !== (moves.get(g.id)?.fromPath ?? placed.get(g.id)))) throw new RepairNeeded(FOLDER_MARKER_MISMATCH);
        await listed;
        for (const move of ready!.groupMoves) {
          const token = deps.client.entryTokens.get(move.fromPath);
          const name = ready!.layout.fileGroups.find((f) => f.id === move.groupId)?.name ?? move.groupId;
          if (!token) throw new Error(`Could not verify Folder “${name}”.`);
          tokens.set(move.groupId, token);
        }
        this.status.update(() => "Checking library safely…");
      },
      send: (prepared) =>
        deps.client.organizeProjectLayoutV1({
          rootPath: library,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          projects: ready!.projectFolders.map((p) => ({ projectId: p.projectId, folderPath: p.folderPath })),
          groups: ready!.groupMoves.map((m) => ({
            groupId: m.groupId, sourcePath: m.fromPath, destinationPath: m.toPath, projectId: m.projectId, expectedEntryToken: tokens.get(m.groupId)!,
          })),
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
      applyInPlace: (_result, prepared, remaps) => deps.applyOrganized(prepared, remaps),
    };
    this.error.update(() => null);
    this.status.update(() => "Saving current work…");
    const committed = await deps.runner.run(op);
    this.status.update(() => PREPARING);
    return committed;
  }
}
