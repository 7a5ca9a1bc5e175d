// Which tool calls ask the user first, which a session's trust may cover, and
// the words the approval shows: the action, its target and what will be
// written, so the user sees exactly what Allow lets happen.
import { isReadOnlyTool, isToolName, type ToolName } from "./toolNames";
import { fileName } from "./workspacePaths";

const NEVER_ASKING: ReadonlySet<string> = new Set([
  "velmar_open_document", "velmar_open_project", "velmar_set_view", "velmar_get_image_job", "velmar_get_narration_job",
]);

/** Tools a chat may use on its own document without asking. */
const CREATIVE: ReadonlySet<string> = new Set([
  "velmar_save_structured_canvas", "velmar_patch_structured_canvas", "velmar_save_design", "velmar_patch_design",
  "velmar_import_image_resource", "velmar_export_design_preview", "velmar_generate_image", "velmar_generate_narration",
]);

const TRUSTABLE: ReadonlySet<string> = new Set([
  "velmar_create_document", "velmar_add_note", "velmar_add_task", "velmar_schedule_document", "velmar_unschedule_document",
  "velmar_save_structured_canvas", "velmar_patch_structured_canvas", "velmar_save_design", "velmar_patch_design",
  "velmar_export_design_preview", "velmar_import_image_resource",
]);

type Args = Record<string, unknown>;
const asArgs = (value: unknown): Args => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Args) : {});
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const patchOf = (args: Args): Args => asArgs(args.patch);

/** Deletes and archives are never covered by a session's trust. */
export function isSessionTrustable(tool: string, rawArgs: unknown): boolean {
  const args = asArgs(rawArgs);
  if (TRUSTABLE.has(tool)) return true;
  if (tool === "velmar_update_document") return text(args.body).trim() !== "";
  if (tool === "velmar_update_note" || tool === "velmar_update_task") return patchOf(args).deleted !== true;
  return false;
}

export function isCreativeTool(tool: string): boolean {
  return CREATIVE.has(tool);
}

/** Known tools that change the workspace ask, unless never-asking or a chat's creative work on its own document. */
export function toolNeedsApproval(tool: string, rawArgs: unknown, chatOwnerPath: string | null): boolean {
  if (!isToolName(tool) || isReadOnlyTool(tool) || NEVER_ASKING.has(tool)) return false;
  if (chatOwnerPath !== null && CREATIVE.has(tool)) return text(asArgs(rawArgs).ownerPath) !== chatOwnerPath;
  return true;
}

export interface ApprovalWording {
  action: string;
  /** The file name the change touches, or "a document". */
  target: string;
  /** The full path, so two files of one name cannot be confused. */
  targetPath?: string;
  detail?: string;
  /** The whole text when `detail` had to be cut. */
  fullDetail?: string;
}

const DETAIL_LIMIT = 140;

export function approvalDetail(value: string): string | undefined {
  const collapsed = value.replace(/\s+/g, " ").trim();
  if (collapsed === "") return undefined;
  return collapsed.length > DETAIL_LIMIT ? `${collapsed.slice(0, DETAIL_LIMIT - 1)}…` : collapsed;
}

const joined = (parts: unknown[], separator: string) => parts.map(text).filter((p) => p.trim() !== "").join(separator);

function byPatch(patch: Args, trash: string, restore: string): string | null {
  if (patch.deleted === true) return trash;
  if (patch.deleted === false) return restore;
  return null;
}

function actionAndDetail(tool: string, args: Args): [string, string] {
  const patch = patchOf(args);
  switch (tool as ToolName) {
    case "velmar_generate_narration": return ["Generate spoken narration", text(args.title)];
    case "velmar_generate_image": return ["Generate illustration using Codex account limits", text(args.prompt)];
    case "velmar_import_image_resource": return ["Use resource image in Canvas", text(args.resourceId)];
    case "velmar_export_design_preview": return ["Save creation HTML resource", text(args.designId)];
    case "velmar_save_structured_canvas": return [args.designId ? "Revise structured Canvas" : "Create structured Canvas", ""];
    case "velmar_patch_structured_canvas": return ["Edit structured Canvas", ""];
    case "velmar_patch_design": return ["Fix creation HTML/CSS", ["html", "css"].filter((k) => patch[k] !== undefined).map((k) => k.toUpperCase()).join(", ")];
    case "velmar_save_design": return [args.designId ? "Revise creation" : "Create in Canvas", text(args.title)];
    case "velmar_create_document": return ["Create document", text(args.body)];
    case "velmar_update_document": return ["Replace document text", text(args.body)];
    case "velmar_add_note": return ["Add note", joined([args.title, args.content], " — ")];
    case "velmar_update_note": return [byPatch(patch, "Move note to trash", "Restore note") ?? "Edit note", joined([patch.title, patch.content], " — ")];
    case "velmar_add_task": return ["Add task", text(args.content)];
    case "velmar_update_task": {
      const completion = patch.completed === true ? "Complete task" : patch.completed === false ? "Reopen task" : "Edit task";
      return [byPatch(patch, "Move task to trash", "Restore task") ?? completion, text(patch.content)];
    }
    case "velmar_archive_resources": {
      const ids = Array.isArray(args.resourceIds) ? args.resourceIds.length : 0;
      const paths = Array.isArray(args.paths) ? args.paths : [];
      const count = ids + paths.length;
      return [`Archive ${count} ${count === 1 ? "item" : "items"} and delete the originals`, joined([args.name, ...paths], " — ")];
    }
    case "velmar_schedule_document": return [`Plan for ${text(args.date)}`, ""];
    case "velmar_unschedule_document": return [`Remove from ${text(args.date)}`, ""];
    default: return ["Change workspace", ""];
  }
}

export function approvalWording(tool: string, rawArgs: unknown): ApprovalWording {
  const args = asArgs(rawArgs);
  const path = text(CREATIVE.has(tool) ? args.ownerPath : args.path);
  const [action, detail] = actionAndDetail(tool, args);
  const shown = approvalDetail(detail);
  return {
    action,
    target: path !== "" ? fileName(path) : "a document",
    ...(path !== "" ? { targetPath: path } : {}),
    ...(shown !== undefined ? { detail: shown } : {}),
    ...(shown !== undefined && shown.endsWith("…") && detail.replace(/\s+/g, " ").trim().length > DETAIL_LIMIT ? { fullDetail: detail } : {}),
  };
}
