// Adding and changing notes and tasks: each change lands only on the version
// the tool read, and a new item gets an id no item of its list has.
import { fail } from "./errors";
import { documentView, noteText, sectionsOf } from "./documentView";
import type { ToolArgs } from "./toolSchemas";
import type { AutomationWorkspaceService, ServiceDocument, ToolCallContext } from "./service";
import type { Note, Task } from "../../model/documents";

export interface ItemClock {
  now(): number;
  idFactory(): string;
}

const ID_DRAWS = 100;

function freshId(taken: readonly { id: string }[], clock: ItemClock): string {
  const used = new Set(taken.map((item) => item.id));
  for (let draw = 0; draw < ID_DRAWS; draw++) {
    const id = clock.idFactory();
    if (!used.has(id)) return id;
  }
  return fail("id_collision", "Could not allocate a unique item ID.");
}

function requireSection(doc: ServiceDocument, kind: "notes" | "tasks", sectionId: string | undefined): void {
  if (sectionId !== undefined && !sectionsOf(doc, kind).some((s) => s.id === sectionId)) {
    fail("section_not_found", `The section ${sectionId} does not exist in this document.`);
  }
}

/** Trash or restore: a restored item leaves a section that no longer exists. */
function trashState<T extends { deleted?: boolean; deletedAt?: Date; sectionId?: string }>(
  item: T, deleted: boolean | undefined, sections: readonly { id: string }[], now: Date,
): T {
  if (deleted === true) return { ...item, deleted: true, deletedAt: now };
  if (deleted === false) {
    const { deleted: _d, deletedAt: _at, sectionId, ...rest } = item;
    const keepsSection = sectionId !== undefined && sections.some((s) => s.id === sectionId);
    return { ...rest, ...(keepsSection ? { sectionId } : {}) } as T;
  }
  return item;
}

export function itemTools(service: AutomationWorkspaceService, clock: ItemClock) {
  const mutate = (path: string, version: string | undefined, ctx: ToolCallContext, change: (doc: ServiceDocument) => ServiceDocument["metadata"]) =>
    service.mutateDocument(path, version, (doc) => ({ body: doc.body, metadata: change(doc) }), ctx);

  return {
    async velmar_add_note(args: ToolArgs<"velmar_add_note">, ctx: ToolCallContext) {
      let id = "";
      const doc = await mutate(args.path, args.expectedVersion, ctx, (current) => {
        requireSection(current, "notes", args.sectionId);
        id = freshId(current.metadata.notes, clock);
        const note: Note = {
          id, title: noteText(args.title, args.content), content: "", createdAt: new Date(clock.now()),
          ...(args.sectionId !== undefined ? { sectionId: args.sectionId } : {}),
        };
        return { ...current.metadata, notes: [...current.metadata.notes, note] };
      });
      return { ...documentView(doc), changedNoteId: id };
    },

    async velmar_add_task(args: ToolArgs<"velmar_add_task">, ctx: ToolCallContext) {
      let id = "";
      const doc = await mutate(args.path, args.expectedVersion, ctx, (current) => {
        requireSection(current, "tasks", args.sectionId);
        id = freshId(current.metadata.tasks, clock);
        const task: Task = {
          id, content: args.content, completed: false, createdAt: new Date(clock.now()),
          ...(args.sectionId !== undefined ? { sectionId: args.sectionId } : {}),
        };
        return { ...current.metadata, tasks: [...current.metadata.tasks, task] };
      });
      return { ...documentView(doc), changedTaskId: id };
    },

    async velmar_update_note(args: ToolArgs<"velmar_update_note">, ctx: ToolCallContext) {
      const { patch } = args;
      const doc = await mutate(args.path, args.expectedVersion, ctx, (current) => {
        const now = new Date(clock.now());
        if (!current.metadata.notes.some((n) => n.id === args.noteId)) fail("note_not_found", "The note no longer exists in this document.");
        const notes = current.metadata.notes.map((note) => {
          if (note.id !== args.noteId) return note;
          const hasText = patch.title !== undefined || patch.content !== undefined;
          const text = hasText ? { title: noteText(patch.title, patch.content) } : {};
          return trashState({ ...note, ...text }, patch.deleted, current.metadata.noteSections ?? [], now);
        });
        return { ...current.metadata, notes };
      });
      return { ...documentView(doc), changedNoteId: args.noteId };
    },

    async velmar_update_task(args: ToolArgs<"velmar_update_task">, ctx: ToolCallContext) {
      const { patch } = args;
      const doc = await mutate(args.path, args.expectedVersion, ctx, (current) => {
        const now = new Date(clock.now());
        if (!current.metadata.tasks.some((t) => t.id === args.taskId)) fail("task_not_found", "The task no longer exists in this document.");
        const tasks = current.metadata.tasks.map((task): Task => {
          if (task.id !== args.taskId) return task;
          let next: Task = { ...task, ...(patch.content !== undefined ? { content: patch.content } : {}) };
          if (patch.completed === true && !task.completed) next = { ...next, completed: true, completedAt: now };
          if (patch.completed === false) {
            const { completedAt: _dropped, ...rest } = next;
            next = { ...rest, completed: false };
          }
          return trashState(next, patch.deleted, current.metadata.taskSections ?? [], now);
        });
        return { ...current.metadata, tasks };
      });
      return { ...documentView(doc), changedTaskId: args.taskId };
    },
  };
}
