// The tools as the page sees them: which ones only read, how each is
// annotated for the calling AI tool, and the parse of a call's arguments.
import type { z } from "zod";
import { McpAutomationError } from "./errors";
import { TOOL_SCHEMAS, type ToolArgs, type ToolName } from "./toolSchemas";

export const TOOL_NAMES = Object.keys(TOOL_SCHEMAS) as ToolName[];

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
  return typeof name === "string" && Object.hasOwn(TOOL_SCHEMAS, name);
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

function refusal(issue: z.core.$ZodIssue): string {
  // The rules' own sentences stand alone; the library's type texts need the argument's name.
  const generic = issue.code === "invalid_type" || issue.code === "invalid_value" || issue.code === "invalid_union";
  return generic && issue.path.length > 0 ? `${issue.path.join(".")}: ${issue.message}` : issue.message;
}

/** The arguments with defaults filled in, or `invalid_arguments` with the first rule they break. */
export function toolArguments<T extends ToolName>(tool: T, value: unknown): ToolArgs<T> {
  const parsed = TOOL_SCHEMAS[tool].safeParse(value ?? {});
  if (!parsed.success) throw new McpAutomationError("invalid_arguments", refusal(parsed.error.issues[0]!));
  return parsed.data as ToolArgs<T>;
}
