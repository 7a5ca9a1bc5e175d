// What the chat overview lists and filters by: every library document with
// the Projects it belongs to, and the Projects by name.
import { documentProjectIds, projectIndex, visibilityModeOf, type Group, type Project } from "../../model/projectLayout";
import type { OverviewDocument } from "../../views/aiChat/overview";

const records = <T>(value: unknown): T[] => (Array.isArray(value) ? value.filter((entry) => typeof entry?.id === "string") : []);

export interface OverviewSources {
  documents: OverviewDocument[];
  projects: { id: string; name: string }[];
}

export function overviewSources(paths: readonly string[], settings: Record<string, unknown>): OverviewSources {
  const projects = records<Project>(settings.projects);
  const organised = visibilityModeOf(settings.projectLayout as { migrationStatus?: string } | undefined) === "physical";
  const covering = documentProjectIds(projectIndex(projects, records<Group>(settings.fileGroups)), organised);
  return {
    documents: paths.map((path) => ({ path, projectIds: covering(path) })),
    projects: projects.map(({ id, name }) => ({ id, name: typeof name === "string" && name ? name : id })),
  };
}
