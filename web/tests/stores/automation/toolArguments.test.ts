// @vitest-environment node
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { parse as parseYaml } from "yaml";
import { z } from "zod";
import { McpAutomationError, TOOL_NAMES, toolAnnotations, toolArguments, type ToolName } from "../../../src/stores/automation";
import { TOOL_SCHEMAS } from "../../../src/stores/automation/toolSchemas";

const DOC = "/home/me/Velmar/Plan.md";
const UUID = "0b6f3c1e-4d2a-4f6b-9c3d-2e1f0a9b8c7d";

function refusal(tool: ToolName, args: unknown): string {
  try {
    toolArguments(tool, args);
  } catch (error) {
    expect(error).toBeInstanceOf(McpAutomationError);
    expect((error as McpAutomationError).code).toBe("invalid_arguments");
    return (error as Error).message;
  }
  throw new Error(`${tool} accepted ${JSON.stringify(args)}`);
}

interface NativeTool {
  name: string;
  hints: string;
  required?: Record<string, unknown>;
  optional?: Record<string, unknown>;
}
const NATIVE_TOOLS = (
  parseYaml(readFileSync(resolve(import.meta.dirname, "../../../../native/catalogue/automation_tools.yaml"), "utf8")) as { tools: NativeTool[] }
).tools;

describe("the catalogue", () => {
  it("offers the 39 tools, each annotated as it reads or changes", () => {
    expect(TOOL_NAMES).toHaveLength(39);
    expect(toolAnnotations("velmar_read_document")).toEqual({ readOnlyHint: true, destructiveHint: false, idempotentHint: true, openWorldHint: false });
    expect(toolAnnotations("velmar_update_document")).toEqual({ readOnlyHint: false, destructiveHint: true, idempotentHint: false, openWorldHint: false });
    expect(toolAnnotations("velmar_generate_narration").openWorldHint).toBe(true);
    expect(toolAnnotations("velmar_schedule_document").idempotentHint).toBe(true);
  });

  // Outside clients see the native tool list; the page answers by this catalogue.
  it("names and annotates the tools exactly as the native tool list does", () => {
    const nativeHints = Object.fromEntries(NATIVE_TOOLS.map((tool) => [tool.name, tool.hints]));
    const pageHints = Object.fromEntries(
      TOOL_NAMES.map((name) => {
        const a = toolAnnotations(name);
        return [name, `${a.readOnlyHint ? "R" : ""}${a.destructiveHint ? "D" : ""}${a.idempotentHint ? "I" : ""}${a.openWorldHint ? "O" : ""}` || "-"];
      }),
    );
    expect(pageHints).toEqual(nativeHints);
  });

  // A key the native list offers but the page refuses (or the reverse) fails every call that uses it.
  it.each(NATIVE_TOOLS.map((tool) => [tool.name, tool] as const))("%s takes the keys the native tool list offers", (name, tool) => {
    const page = z.toJSONSchema(TOOL_SCHEMAS[name as ToolName], { io: "input", unrepresentable: "any" }) as {
      properties: Record<string, { default?: unknown }>;
      required?: string[];
    };
    const nativeRequired = Object.keys(tool.required ?? {});
    const nativeKeys = [...nativeRequired, ...Object.keys(tool.optional ?? {})];
    expect(Object.keys(page.properties).sort()).toEqual(nativeKeys.sort());
    expect([...(page.required ?? [])].sort()).toEqual(nativeRequired.sort());
  });
});

const OWNER = { ownerPath: DOC };
const DESIGN = { ...OWNER, designId: UUID, expectedVersion: "v" };
const MINIMAL: Record<ToolName, Record<string, unknown>> = {
  velmar_save_structured_canvas: { ...OWNER, definition: { title: "Tour" } },
  velmar_patch_structured_canvas: { ...DESIGN, patches: [{ kind: "node", sceneId: "s", id: "n", field: "label", after: "Hi" }] },
  velmar_inspect_structured_canvas: DESIGN,
  velmar_simulate_structured_canvas: { ...DESIGN, actions: [{ kind: "input", targetId: "name", value: "Ada" }] },
  velmar_generate_narration: { ...OWNER, title: "Intro", sections: [{ text: "Hello" }] },
  velmar_get_narration_job: { ...OWNER, jobId: UUID },
  velmar_read_narration: { ...OWNER, audioId: UUID },
  velmar_creator_capabilities: {},
  velmar_generate_image: { ...OWNER, title: "Fox", prompt: "A fox" },
  velmar_import_image_resource: { ...OWNER, resourceId: "r1" },
  velmar_get_image_job: { ...OWNER, jobId: UUID },
  velmar_read_image: { ...OWNER, imageId: UUID },
  velmar_inspect_design: DESIGN,
  velmar_list_designs: OWNER,
  velmar_read_design: { ...OWNER, designId: UUID },
  velmar_read_design_sources: { ...OWNER, designId: UUID },
  velmar_save_design: { ...OWNER, title: "Poster", html: "<p>Hi</p>" },
  velmar_patch_design: { ...DESIGN, patch: { css: { before: "a", after: "b" } } },
  velmar_export_design_preview: DESIGN,
  velmar_get_workspace: {},
  velmar_list_documents: {},
  velmar_read_document: { path: DOC },
  velmar_create_document: { path: DOC },
  velmar_update_document: { path: DOC, expectedVersion: "v", body: "" },
  velmar_open_document: { path: DOC },
  velmar_set_view: { view: "planner" },
  velmar_open_project: { projectId: "p1" },
  velmar_list_notes: { path: DOC },
  velmar_add_note: { path: DOC, content: "x" },
  velmar_update_note: { path: DOC, expectedVersion: "v", noteId: "n", patch: { deleted: true } },
  velmar_list_tasks: { path: DOC },
  velmar_add_task: { path: DOC, content: "x" },
  velmar_update_task: { path: DOC, expectedVersion: "v", taskId: "t", patch: { completed: true } },
  velmar_list_resources: { path: DOC },
  velmar_list_resource_folder: { path: DOC },
  velmar_archive_resources: { path: DOC, expectedVersion: "v", resourceIds: ["r1"] },
  velmar_list_planner: {},
  velmar_schedule_document: { path: DOC, date: "2026-03-05" },
  velmar_unschedule_document: { path: DOC, date: "2024-02-29" },
};

describe("every tool", () => {
  it.each(TOOL_NAMES)("%s accepts its smallest valid call and refuses a key it does not list", (tool) => {
    expect(() => toolArguments(tool, MINIMAL[tool])).not.toThrow();
    expect(refusal(tool, { ...MINIMAL[tool], extra: 1 })).toBe('Unrecognized key: "extra"');
  });
});

describe("argument refusals", () => {
  const big = "€".repeat(300_000); // 300,000 characters, 900,000 bytes
  it.each<[string, ToolName, unknown, string | RegExp]>([
    ["a relative document path", "velmar_read_document", { path: "Plan.md" }, "Use an absolute path to a Markdown document in the current workspace."],
    ["a path that is not Markdown", "velmar_read_document", { path: "/home/me/run.sh" }, "Use an absolute path to a Markdown document in the current workspace."],
    ["a NUL in the path", "velmar_read_document", { path: "/home/me/a\0.md" }, "Use an absolute path to a Markdown document in the current workspace."],
    ["a key the tool does not list", "velmar_read_document", { path: DOC, force: true }, 'Unrecognized key: "force"'],
    ["a body over 512 KiB of UTF-8", "velmar_create_document", { path: DOC, body: big }, "Body exceeds 512 KiB of UTF-8 text."],
    ["a blank note", "velmar_add_note", { path: DOC, title: "  ", content: "\n" }, "Provide a note title or content."],
    ["a blank task", "velmar_add_task", { path: DOC, content: " " }, "Task content cannot be blank."],
    ["an empty note patch", "velmar_update_note", { path: DOC, expectedVersion: "v", noteId: "n", patch: {} }, "Provide at least one patch field."],
    ["an empty task patch", "velmar_update_task", { path: DOC, expectedVersion: "v", taskId: "t", patch: {} }, "Provide at least one patch field."],
    ["both projectId and path", "velmar_open_project", { projectId: "p", path: "/home/me/P" }, "Provide either projectId or path."],
    ["neither projectId nor path", "velmar_open_project", {}, "Provide either projectId or path."],
    ["a date that is not on the calendar", "velmar_schedule_document", { path: DOC, date: "2026-02-30" }, "Use a valid calendar date in YYYY-MM-DD format."],
    ["a limit of 0", "velmar_list_documents", { limit: 0 }, "limit must be at least 1."],
    ["a limit of 101", "velmar_list_documents", { limit: 101 }, "limit must be at most 100."],
    ["an upper-case UUID", "velmar_read_design", { ownerPath: DOC, designId: UUID.toUpperCase() }, "Use a lower-case version 4 UUID."],
    ["a revision without its version", "velmar_save_design", { ownerPath: DOC, designId: UUID, title: "Poster", html: "" }, "Read an existing design before updating it."],
    ["a canvas revision without its version", "velmar_save_structured_canvas", { ownerPath: DOC, designId: UUID, definition: {} }, "Read the Canvas before revising."],
    ["a blank design title", "velmar_save_design", { ownerPath: DOC, title: " ", html: "" }, "Give the design a title."],
    ["a design patch with nothing in it", "velmar_patch_design", { ownerPath: DOC, designId: UUID, expectedVersion: "v", patch: {} }, "Provide HTML or CSS to patch."],
    ["an archive of nothing", "velmar_archive_resources", { path: DOC, expectedVersion: "v" }, "Choose resourceIds or paths to archive."],
    ["an unknown voice", "velmar_generate_narration", { ownerPath: DOC, title: "T", voice: "robot", sections: [{ text: "Hi" }] }, /^voice: /],
    ["narration text over 64 KiB in all", "velmar_generate_narration",
      { ownerPath: DOC, title: "T", sections: Array.from({ length: 5 }, () => ({ text: "a".repeat(16_000) })) }, "All section texts together have at most 65,536 bytes."],
    ["a wait beyond 15 seconds", "velmar_get_image_job", { ownerPath: DOC, jobId: UUID, waitMs: 15_001 }, "waitMs must be at most 15000."],
    ["an inspection width below 320", "velmar_inspect_design", { ownerPath: DOC, designId: UUID, expectedVersion: "v", width: 319 }, "width must be at least 320."],
    ["a view that does not exist", "velmar_set_view", { view: "canvas" }, /^view: /],
  ])("refuses %s", (_name, tool, args, message) => {
    const text = refusal(tool, args);
    if (typeof message === "string") expect(text).toBe(message);
    else expect(text).toMatch(message);
  });
});

describe("defaults", () => {
  it.each<[ToolName, unknown, Record<string, unknown>]>([
    ["velmar_list_documents", {}, { limit: 50, offset: 0 }],
    ["velmar_create_document", { path: DOC }, { path: DOC, body: "" }],
    ["velmar_add_note", { path: DOC, title: "T" }, { path: DOC, title: "T", content: "" }],
    ["velmar_list_tasks", { path: DOC }, { path: DOC, includeDeleted: false }],
    ["velmar_archive_resources", { path: DOC, expectedVersion: "v", paths: ["a.png"] }, { resourceIds: [], paths: ["a.png"], removeResources: true }],
    ["velmar_inspect_design", { ownerPath: DOC, designId: UUID, expectedVersion: "v" }, { width: 1_280, height: 960 }],
    ["velmar_generate_narration", { ownerPath: DOC, title: "T", sections: [{ text: "Hi" }] }, { language: "en" }],
    ["velmar_get_narration_job", { ownerPath: DOC, jobId: UUID }, { waitMs: 15_000 }],
    ["velmar_simulate_structured_canvas", { ownerPath: DOC, designId: UUID, expectedVersion: "v" }, { stepIndex: 0, targetIds: [], actions: [] }],
  ])("fills in %s", (tool, args, expected) => {
    expect(toolArguments(tool, args)).toEqual(expect.objectContaining(expected));
  });

  it("accepts a body at exactly 512 KiB", () => {
    expect(toolArguments("velmar_create_document", { path: DOC, body: "a".repeat(524_288) })).toBeTruthy();
  });
});
