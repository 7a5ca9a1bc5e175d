// The tools as the page sees them: their names and annotations, and the
// parse of a call's arguments.
import type { z } from "zod";
import { McpAutomationError } from "./errors";
import type { ToolName } from "./toolNames";
import { TOOL_SCHEMAS, type ToolArgs } from "./toolSchemas";

export { TOOL_NAMES, isReadOnlyTool, isToolName, toolAnnotations, type ToolAnnotations } from "./toolNames";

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
