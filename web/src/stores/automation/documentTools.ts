// Reading, creating and replacing documents, the item lists, and the
// workspace operations whose answer is the service's own.
import { documentView, itemList } from "./documentView";
import type { ToolArgs } from "./toolSchemas";
import type { AutomationWorkspaceService, ToolCallContext } from "./service";

export function documentTools(service: AutomationWorkspaceService) {
  return {
    velmar_get_workspace: (_args: ToolArgs<"velmar_get_workspace">, ctx: ToolCallContext) => service.getWorkspace(ctx),
    velmar_list_documents: (args: ToolArgs<"velmar_list_documents">, ctx: ToolCallContext) => service.listDocuments(args, ctx),
    velmar_open_document: (args: ToolArgs<"velmar_open_document">, ctx: ToolCallContext) => service.openDocument(args.path, ctx),
    velmar_open_project: (args: ToolArgs<"velmar_open_project">, ctx: ToolCallContext) => service.openProject(args, ctx),
    velmar_set_view: (args: ToolArgs<"velmar_set_view">, ctx: ToolCallContext) => service.setView(args.view, ctx),
    velmar_list_planner: (args: ToolArgs<"velmar_list_planner">, ctx: ToolCallContext) => service.listPlanner(args.date, ctx),
    velmar_schedule_document: (args: ToolArgs<"velmar_schedule_document">, ctx: ToolCallContext) => service.scheduleDocument(args.path, args.date, ctx),
    velmar_unschedule_document: (args: ToolArgs<"velmar_unschedule_document">, ctx: ToolCallContext) =>
      service.unscheduleDocument(args.path, args.date, ctx),

    async velmar_read_document(args: ToolArgs<"velmar_read_document">, ctx: ToolCallContext) {
      return documentView(await service.readDocument(args.path, ctx));
    },
    async velmar_create_document(args: ToolArgs<"velmar_create_document">, ctx: ToolCallContext) {
      return documentView(await service.createDocument(args.path, args.body, ctx));
    },
    async velmar_update_document(args: ToolArgs<"velmar_update_document">, ctx: ToolCallContext) {
      const doc = await service.mutateDocument(args.path, args.expectedVersion, (current) => ({ body: args.body, metadata: current.metadata }), ctx);
      return documentView(doc);
    },
    async velmar_list_notes(args: ToolArgs<"velmar_list_notes">, ctx: ToolCallContext) {
      return itemList(await service.readDocument(args.path, ctx), "notes", args.includeDeleted);
    },
    async velmar_list_tasks(args: ToolArgs<"velmar_list_tasks">, ctx: ToolCallContext) {
      return itemList(await service.readDocument(args.path, ctx), "tasks", args.includeDeleted);
    },
    async velmar_list_resources(args: ToolArgs<"velmar_list_resources">, ctx: ToolCallContext) {
      return itemList(await service.readDocument(args.path, ctx), "resources", args.includeDeleted);
    },
  };
}
