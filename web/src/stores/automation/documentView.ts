// A document as the tools see it. A note is one text to a tool: its stored
// title comes back as `content`, and text that older files kept in `content`
// as `legacyContent`.
import type { Note } from "../../model/documents";
import type { ServiceDocument } from "./service";

const live = <T extends { deleted?: boolean }>(items: readonly T[], includeDeleted = false) =>
  items.filter((item) => includeDeleted || item.deleted !== true);

export function noteForTool(note: Note): Record<string, unknown> {
  const { title, content, ...rest } = note;
  return { ...rest, content: title, ...(content !== "" ? { legacyContent: content } : {}) };
}

export function documentView(doc: ServiceDocument): Record<string, unknown> {
  const m = doc.metadata;
  return {
    path: doc.path,
    body: doc.body,
    version: doc.version,
    notes: live(m.notes).map(noteForTool),
    tasks: live(m.tasks),
    resources: live(m.resources),
    noteSections: m.noteSections ?? [],
    taskSections: m.taskSections ?? [],
    resourceSections: m.resourceSections ?? [],
    editorSections: m.editorSections ?? [],
    todoDone: m.todoDone ?? false,
  };
}

export type ItemKind = "notes" | "tasks" | "resources";
const SECTIONS = { notes: "noteSections", tasks: "taskSections", resources: "resourceSections" } as const;

export function itemList(doc: ServiceDocument, kind: ItemKind, includeDeleted: boolean): Record<string, unknown> {
  const items = live<{ deleted?: boolean }>(doc.metadata[kind], includeDeleted);
  return {
    path: doc.path,
    version: doc.version,
    [kind]: kind === "notes" ? (items as Note[]).map(noteForTool) : items,
    sections: doc.metadata[SECTIONS[kind]] ?? [],
  };
}

export function sectionsOf(doc: ServiceDocument, kind: "notes" | "tasks"): readonly { id: string }[] {
  return doc.metadata[SECTIONS[kind]] ?? [];
}

/** A note's whole text: both parts give title, a blank line and content; one alone gives that one. */
export function noteText(title: string | undefined, content: string | undefined): string {
  const parts = [title ?? "", content ?? ""].filter((part) => part !== "");
  return parts.join("\n\n");
}
