// The panel's changes to a document's items, as the new lists to store.
// Each returns only the keys it changed, so a caller merges them into the document.
import type { DocumentMetadata, ItemColor, Note, Resource, Section, Task, TaskSection } from "../../model/documents";
import { generatedId } from "../../model/documents/metadata";
import { guessResourceKind, guessResourceTitle, normalizeWebAddress } from "../../model/resources";
import {
  cleanGroups, groupItems, namedGroups, nextItemColor, purgeItems, sectionColorAt, removeFromGroup, reorderSubset, restoreItems, trashItems, ungroupItems, type PanelArea,
} from "../../model/sidebar";

export type ItemsPatch = Partial<
  Pick<DocumentMetadata, "notes" | "tasks" | "resources" | "noteSections" | "taskSections" | "resourceSections" | "noteSectionsEnabled" | "sectionsEnabled" | "resourceSectionsEnabled" | "itemGroups">
>;

const SECTIONS = { notes: "noteSections", tasks: "taskSections", resources: "resourceSections" } as const;
const SECTION_SWITCHES = { notes: "noteSectionsEnabled", tasks: "sectionsEnabled", resources: "resourceSectionsEnabled" } as const;
/** Section ids name their area: `section-…` for tasks, `nsec-…` for notes, `rsec-…` for resources. */
const SECTION_ID_PREFIX = { notes: "nsec", tasks: "section", resources: "rsec" } as const;

export interface ChangeContext {
  now: Date;
  newId?: (prefix: string) => string;
}

const idFor = (context: ChangeContext, prefix: string) => (context.newId ?? generatedId)(prefix);

/** The colour a new note takes: with multicolour the next unused one of the palette, else the default note colour. */
export type NewNoteColor = { multicolor: true } | { multicolor: false; defaultColor: ItemColor };

/** `content`: the note's text under its title (a clipped page's link). */
export function addNote(
  meta: DocumentMetadata,
  text: string,
  context: ChangeContext,
  sectionId?: string,
  colour: NewNoteColor = { multicolor: false, defaultColor: "neutral" },
  content = "",
): ItemsPatch | null {
  const title = text.trim();
  if (title === "") return null;
  const color = colour.multicolor ? nextItemColor(meta.notes.filter((candidate) => !candidate.deleted)) : colour.defaultColor;
  const note: Note = {
    id: idFor(context, "note"),
    title,
    content,
    createdAt: context.now,
    ...(sectionId ? { sectionId } : {}),
    ...(color !== "neutral" ? { color } : {}),
  };
  return { notes: [...meta.notes, note] };
}

export function setNoteColor(meta: DocumentMetadata, id: string, color: ItemColor): ItemsPatch | null {
  const note = meta.notes.find((candidate) => candidate.id === id);
  if (!note || (note.color ?? "neutral") === color) return null;
  return {
    notes: meta.notes.map((candidate) => {
      if (candidate.id !== id) return candidate;
      if (color !== "neutral") return { ...candidate, color };
      const { color: _color, ...rest } = candidate;
      return rest;
    }),
  };
}

export function editNote(meta: DocumentMetadata, id: string, title: string): ItemsPatch | null {
  const note = meta.notes.find((candidate) => candidate.id === id);
  if (!note || note.title === title) return null;
  return { notes: meta.notes.map((candidate) => (candidate.id === id ? { ...candidate, title } : candidate)) };
}

export function editTask(meta: DocumentMetadata, id: string, content: string): ItemsPatch | null {
  const task = meta.tasks.find((candidate) => candidate.id === id);
  if (!task || task.content === content) return null;
  return { tasks: meta.tasks.map((candidate) => (candidate.id === id ? { ...candidate, content } : candidate)) };
}

export function addTask(meta: DocumentMetadata, text: string, context: ChangeContext, sectionId?: string, resourceId?: string): ItemsPatch | null {
  const content = text.trim();
  if (content === "") return null;
  const task: Task = {
    id: idFor(context, "task"),
    content,
    completed: false,
    createdAt: context.now,
    ...(sectionId ? { sectionId } : {}),
    ...(resourceId ? { resourceId } : {}),
  };
  return { tasks: [...meta.tasks, task] };
}

export function toggleTask(meta: DocumentMetadata, id: string, context: ChangeContext): ItemsPatch | null {
  if (!meta.tasks.some((task) => task.id === id)) return null;
  return {
    tasks: meta.tasks.map((task) => {
      if (task.id !== id) return task;
      if (task.completed) {
        const { completedAt: _completedAt, ...rest } = task;
        return { ...rest, completed: false };
      }
      return { ...task, completed: true, completedAt: context.now };
    }),
  };
}

export interface ResourceDraft {
  type: Resource["type"];
  url: string;
  title: string;
  /** Text of a note to connect to the new resource (a contact's note). */
  note?: string;
}

/** A web address, file path or folder path typed into the add field, normalised and named; null when it is no address. */
export function resourceDraft(typed: string): ResourceDraft | null {
  const text = typed.trim();
  if (text === "") return null;
  const type = guessResourceKind(text);
  const url = type === "website" ? normalizeWebAddress(text) : text;
  return url ? { type, url, title: guessResourceTitle(url, type) } : null;
}

export function addResource(meta: DocumentMetadata, draft: ResourceDraft, context: ChangeContext, sectionId?: string): ItemsPatch | null {
  const title = draft.title.trim() || guessResourceTitle(draft.url, draft.type);
  const resource: Resource = { id: idFor(context, "resource"), type: draft.type, title, url: draft.url, createdAt: context.now, ...(sectionId ? { sectionId } : {}) };
  const resources = [...meta.resources, resource];
  const note = draft.note?.trim();
  // The note takes an id of its own, not the one reserved for the resource.
  return (note && saveConnectedNote({ ...meta, resources }, resource.id, note, { now: context.now })) || { resources };
}

/** Sets the note connected to a resource, creating it when the resource has none. */
export function saveConnectedNote(meta: DocumentMetadata, resourceId: string, text: string, context: ChangeContext): ItemsPatch | null {
  const resource = meta.resources.find((candidate) => candidate.id === resourceId);
  if (!resource) return null;
  const existing = resource.noteId ? meta.notes.find((note) => note.id === resource.noteId && !note.deleted) : undefined;
  if (existing) return editNote(meta, existing.id, text);
  if (text.trim() === "") return null;
  const note: Note = { id: idFor(context, "note"), title: text, content: "", createdAt: context.now };
  return {
    notes: [...meta.notes, note],
    resources: meta.resources.map((candidate) => (candidate.id === resourceId ? { ...candidate, noteId: note.id } : candidate)),
  };
}

/** Moves the given items (every live item without ids) to the trash. */
export function trash(meta: DocumentMetadata, area: PanelArea, ids: readonly string[] | undefined, context: ChangeContext): ItemsPatch {
  return { [area]: trashItems<Note | Task | Resource>(meta[area], ids, context.now) };
}

export function restore(meta: DocumentMetadata, area: PanelArea, ids: readonly string[]): ItemsPatch {
  const sections = area === "notes" ? meta.noteSections : area === "tasks" ? meta.taskSections : meta.resourceSections;
  return { [area]: restoreItems<Note | Task | Resource>(meta[area], ids, sections ?? []) };
}

/** Deletes trashed items for good (every trashed item without ids); resources lose their link to a deleted note. */
export function purge(meta: DocumentMetadata, area: PanelArea, ids?: readonly string[]): ItemsPatch {
  const patch: ItemsPatch = { [area]: purgeItems<Note | Task | Resource>(meta[area], ids) };
  if (area !== "notes") return patch;
  const kept = new Set(patch.notes!.map((note) => note.id));
  const resources = meta.resources.map((resource) => {
    if (!resource.noteId || kept.has(resource.noteId)) return resource;
    const { noteId: _noteId, ...rest } = resource;
    return rest;
  });
  return resources.some((resource, i) => resource !== meta.resources[i]) ? { ...patch, resources } : patch;
}

export const deletedItems = (meta: DocumentMetadata, area: PanelArea) =>
  [...meta[area].filter((item) => item.deleted)].sort((a, b) => (b.deletedAt?.getTime() ?? 0) - (a.deletedAt?.getTime() ?? 0));

export const itemTitle = (item: Note | Task | Resource): string =>
  ("title" in item && item.title ? item.title : "content" in item ? item.content : "") || "Untitled";

// ---- sections ---------------------------------------------------------------

export const sectionsEnabled = (meta: DocumentMetadata, area: PanelArea) => meta[SECTION_SWITCHES[area]] === true;
export const sectionList = (meta: DocumentMetadata, area: PanelArea): Section[] => meta[SECTIONS[area]] ?? [];

export function setSectionsEnabled(meta: DocumentMetadata, area: PanelArea, on: boolean): ItemsPatch | null {
  return sectionsEnabled(meta, area) === on ? null : { [SECTION_SWITCHES[area]]: on };
}

/** `taskMulticolor`: a new task section is coloured by its position, as the sections before it were. */
export function addSection(meta: DocumentMetadata, area: PanelArea, name: string, context: ChangeContext, taskMulticolor = false): ItemsPatch | null {
  const trimmed = name.trim();
  if (trimmed === "") return null;
  const list = sectionList(meta, area);
  const section: TaskSection = { id: idFor(context, SECTION_ID_PREFIX[area]), name: trimmed, ...(area === "tasks" && taskMulticolor ? { color: sectionColorAt(list.length) } : {}) };
  return { [SECTIONS[area]]: [...list, section] };
}

/** A blank or unchanged name is not saved. */
export function renameSection(meta: DocumentMetadata, area: PanelArea, id: string, name: string): ItemsPatch | null {
  const trimmed = name.trim();
  const list = sectionList(meta, area);
  const section = list.find((candidate) => candidate.id === id);
  if (!section || trimmed === "" || trimmed === section.name) return null;
  return { [SECTIONS[area]]: list.map((candidate) => (candidate.id === id ? { ...candidate, name: trimmed } : candidate)) };
}

/** The section's items stay, without a section. */
export function deleteSection(meta: DocumentMetadata, area: PanelArea, id: string): ItemsPatch | null {
  const list = sectionList(meta, area);
  if (!list.some((section) => section.id === id)) return null;
  const items = (meta[area] as (Note | Task | Resource)[]).map((item) => {
    if (item.sectionId !== id) return item;
    const { sectionId: _sectionId, ...rest } = item;
    return rest;
  });
  return { [SECTIONS[area]]: list.filter((section) => section.id !== id), [area]: items } as ItemsPatch;
}

// ---- placing, naming and grouping -------------------------------------------

type AnyItem = Note | Task | Resource;
const changed = (meta: DocumentMetadata, area: PanelArea, next: AnyItem[]): ItemsPatch | null =>
  next.length === meta[area].length && next.every((item, i) => item === meta[area][i]) ? null : ({ [area]: next } as ItemsPatch);

/** The item goes into the section (none for null), leaving any group it had. */
export function moveToSection(meta: DocumentMetadata, area: PanelArea, id: string, sectionId: string | null): ItemsPatch | null {
  const items = meta[area] as AnyItem[];
  const item = items.find((candidate) => candidate.id === id);
  if (!item || (item.sectionId ?? null) === sectionId) return null;
  const { sectionId: _sectionId, groupId: _groupId, ...rest } = item;
  const moved = { ...rest, ...(sectionId ? { sectionId } : {}) } as AnyItem;
  return changed(meta, area, cleanGroups(items.map((candidate) => (candidate.id === id ? moved : candidate))));
}

export const group = (meta: DocumentMetadata, area: PanelArea, ids: readonly string[]) => changed(meta, area, groupItems(meta[area] as AnyItem[], ids));
export const ungroup = (meta: DocumentMetadata, area: PanelArea, ids: readonly string[]) => changed(meta, area, ungroupItems(meta[area] as AnyItem[], ids));
export const leaveGroup = (meta: DocumentMetadata, area: PanelArea, id: string) => changed(meta, area, removeFromGroup(meta[area] as AnyItem[], id));

/** Names a group; a blank name removes it. */
export function nameGroup(meta: DocumentMetadata, groupId: string, name: string): ItemsPatch | null {
  const before = meta.itemGroups ?? [];
  const after = namedGroups(before, groupId, name);
  const same = after.length === before.length && after.every((entry, i) => entry.name === before[i]!.name && entry.id === before[i]!.id);
  return same ? null : { itemGroups: after };
}

/** A blank or unchanged title is not saved. */
export function renameResource(meta: DocumentMetadata, id: string, title: string): ItemsPatch | null {
  const trimmed = title.trim();
  const resource = meta.resources.find((candidate) => candidate.id === id);
  if (!resource || trimmed === "" || trimmed === resource.title) return null;
  return { resources: meta.resources.map((candidate) => (candidate.id === id ? { ...candidate, title: trimmed } : candidate)) };
}

/** A new address, normalised as when it is added, and its kind detected again. */
export function editResourceUrl(meta: DocumentMetadata, id: string, typed: string): ItemsPatch | null {
  const draft = resourceDraft(typed);
  const resource = meta.resources.find((candidate) => candidate.id === id);
  if (!draft || !resource || (draft.url === resource.url && draft.type === resource.type)) return null;
  return { resources: meta.resources.map((candidate) => (candidate.id === id ? { ...candidate, url: draft.url, type: draft.type } : candidate)) };
}

/** A task section's colour; Neutral takes it off. */
export function setSectionColor(meta: DocumentMetadata, id: string, color: ItemColor): ItemsPatch | null {
  const list = meta.taskSections ?? [];
  const section = list.find((candidate) => candidate.id === id);
  if (!section || (section.color ?? "neutral") === color) return null;
  return {
    taskSections: list.map((candidate) => {
      if (candidate.id !== id) return candidate;
      if (color !== "neutral") return { ...candidate, color };
      const { color: _color, ...rest } = candidate;
      return rest;
    }),
  };
}

/** The area's sections in a new order. */
export function reorderSections(meta: DocumentMetadata, area: PanelArea, ids: readonly string[]): ItemsPatch | null {
  const list = sectionList(meta, area);
  const next = reorderSubset(list, ids, (section) => section.id);
  return next.every((section, i) => section === list[i]) ? null : { [SECTIONS[area]]: next };
}
