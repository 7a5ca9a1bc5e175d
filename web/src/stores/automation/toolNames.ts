// The tools by name, which of them only read, and how each is annotated for
// the calling AI tool. Whether a call asks the user first needs only these,
// not the tools' argument rules, so this stays small.

export const TOOL_NAMES = [
  "velmar_save_structured_canvas", "velmar_patch_structured_canvas", "velmar_inspect_structured_canvas",
  "velmar_simulate_structured_canvas", "velmar_generate_narration", "velmar_get_narration_job", "velmar_read_narration",
  "velmar_creator_capabilities", "velmar_generate_image", "velmar_import_image_resource", "velmar_get_image_job",
  "velmar_read_image", "velmar_inspect_design", "velmar_list_designs", "velmar_read_design", "velmar_read_design_sources",
  "velmar_save_design", "velmar_patch_design", "velmar_export_design_preview", "velmar_get_workspace", "velmar_list_documents",
  "velmar_read_document", "velmar_create_document", "velmar_update_document", "velmar_open_document", "velmar_set_view",
  "velmar_open_project", "velmar_list_notes", "velmar_add_note", "velmar_update_note", "velmar_list_tasks", "velmar_add_task",
  "velmar_update_task", "velmar_list_resources", "velmar_list_resource_folder", "velmar_archive_resources",
  "velmar_list_planner", "velmar_schedule_document", "velmar_unschedule_document",
] as const;

export type ToolName = (typeof TOOL_NAMES)[number];

const NAMES: ReadonlySet<string> = new Set(TOOL_NAMES);

const READ_ONLY: ReadonlySet<ToolName> = new Set<ToolName>([
  "velmar_inspect_structured_canvas", "velmar_simulate_structured_canvas", "velmar_read_narration", "velmar_creator_capabilities",
  "velmar_read_image", "velmar_inspect_design", "velmar_list_designs", "velmar_read_design", "velmar_read_design_sources",
  "velmar_get_workspace", "velmar_list_documents", "velmar_read_document", "velmar_list_notes", "velmar_list_tasks",
  "velmar_list_resources", "velmar_list_resource_folder", "velmar_list_planner",
]);
const DESTRUCTIVE: ReadonlySet<ToolName> = new Set<ToolName>([
  "velmar_update_document", "velmar_update_note", "velmar_update_task", "velmar_archive_resources",
]);
const IDEMPOTENT_CHANGES: ReadonlySet<ToolName> = new Set<ToolName>([
  "velmar_get_narration_job", "velmar_get_image_job", "velmar_open_document", "velmar_set_view", "velmar_open_project",
  "velmar_schedule_document", "velmar_unschedule_document",
]);

export interface ToolAnnotations {
  readOnlyHint: boolean;
  destructiveHint: boolean;
  idempotentHint: boolean;
  openWorldHint: boolean;
}

export function isToolName(name: unknown): name is ToolName {
  return typeof name === "string" && NAMES.has(name);
}

export function isReadOnlyTool(name: ToolName): boolean {
  return READ_ONLY.has(name);
}

export function toolAnnotations(name: ToolName): ToolAnnotations {
  if (READ_ONLY.has(name)) return { readOnlyHint: true, destructiveHint: false, idempotentHint: true, openWorldHint: false };
  return {
    readOnlyHint: false,
    destructiveHint: DESTRUCTIVE.has(name),
    idempotentHint: IDEMPOTENT_CHANGES.has(name),
    openWorldHint: name === "velmar_generate_narration",
  };
}
