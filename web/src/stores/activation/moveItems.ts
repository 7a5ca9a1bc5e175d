// Moving a task, note or resource from one document's front matter to
// another's: the target is saved first, and a failure puts both back.
import type { Note, Resource, Section, Task } from "../../model/documents";
import type { DocumentSet } from "./documentSet";
import type { DocumentData } from "./types";

export type MovableKind = "task" | "note" | "resource";

export interface ItemPlacement {
  /** Position in the target's list; the end when absent. */
  index?: number;
  sectionId?: string;
  groupId?: string;
}

const LIST = { task: "tasks", note: "notes", resource: "resources" } as const;
const SECTIONS = { task: "taskSections", note: "noteSections", resource: "resourceSections" } as const;
const KIND_NAME = { task: "Task", note: "Note", resource: "Resource" } as const;

type Item = Task | Note | Resource;

function hasId(sections: readonly Section[] | undefined, id: string | undefined): boolean {
  return id !== undefined && (sections ?? []).some((section) => section.id === id);
}

/** The item as it lands in the target: its section and group only where the target has them. */
function placed<T extends Item>(item: T, kind: MovableKind, target: DocumentData, placement: ItemPlacement | undefined): T {
  const sectionId = placement ? placement.sectionId : hasId(target[SECTIONS[kind]], item.sectionId) ? item.sectionId : undefined;
  const groupId = placement ? placement.groupId : hasId(target.itemGroups, item.groupId) ? item.groupId : undefined;
  const next = { ...item };
  delete next.sectionId;
  delete next.groupId;
  return { ...next, ...(sectionId !== undefined ? { sectionId } : {}), ...(groupId !== undefined ? { groupId } : {}) };
}

function inserted<T>(list: readonly T[], item: T, index: number | undefined): T[] {
  const at = index === undefined ? list.length : Math.max(0, Math.min(index, list.length));
  return [...list.slice(0, at), item, ...list.slice(at)];
}

/** The two documents' metadata after the move; throws when the item may not move. */
export function planItemMove(
  kind: MovableKind,
  source: DocumentData,
  target: DocumentData,
  itemId: string,
  placement?: ItemPlacement,
): { source: DocumentData; target: DocumentData } {
  const list = source[LIST[kind]] as Item[];
  const item = list.find((candidate) => candidate.id === itemId && !candidate.deleted);
  if (!item) throw new Error(`${KIND_NAME[kind]} no longer exists in the source document.`);
  if (kind === "note" && source.resources.some((resource) => resource.noteId === itemId && !resource.deleted)) {
    throw new Error("A note with linked resources can't be moved on its own.");
  }
  let nextSource: DocumentData = { ...source, [LIST[kind]]: list.filter((candidate) => candidate !== item) };
  let nextTarget: DocumentData = { ...target };
  let moving = placed(item, kind, target, placement);
  if (kind === "resource") {
    const resource = moving as Resource;
    if (resource.autoLoad && target.resources.some((r) => r.autoLoad && !r.deleted)) {
      const { autoLoad: _dropped, ...rest } = resource;
      moving = rest as Resource;
    }
    const note = resource.noteId ? source.notes.find((n) => n.id === resource.noteId && !n.deleted) : undefined;
    if (note) {
      nextSource = { ...nextSource, notes: nextSource.notes.filter((n) => n !== note) };
      nextTarget = { ...nextTarget, notes: [...target.notes, placed(note, "note", target, undefined)] };
    }
  }
  nextTarget = { ...nextTarget, [LIST[kind]]: inserted(target[LIST[kind]] as Item[], moving, placement?.index) };
  return { source: nextSource, target: nextTarget };
}

export async function moveItemBetweenDocuments(
  set: DocumentSet,
  kind: MovableKind,
  fromPath: string,
  toPath: string,
  itemId: string,
  placement?: ItemPlacement,
): Promise<void> {
  if (fromPath === toPath) return;
  const [source, target] = await Promise.all([set.loadDocumentData(fromPath), set.loadDocumentData(toPath)]);
  planItemMove(kind, source, target, itemId, placement);
  // Each step works on the document as it is then, so edits made meanwhile stay.
  const steps: [string, DocumentData, (current: DocumentData) => DocumentData][] = [
    [toPath, target, (current) => planItemMove(kind, source, current, itemId, placement).target],
    [fromPath, source, (current) => planItemMove(kind, current, target, itemId, placement).source],
  ];
  const changed: { path: string; before: DocumentData; saved: boolean }[] = [];
  try {
    for (const [path, before, change] of steps) {
      const step = { path, before, saved: false };
      await set.updateDocumentMetadataAndFlush(path, (current) => {
        const next = change(current);
        changed.push(step);
        return next;
      });
      step.saved = true;
    }
  } catch (error) {
    // A saved document is written back; the one whose save failed still has
    // its old file, so only its copy in memory is put back.
    const restores = await Promise.allSettled(
      changed.map(({ path, before, saved }) =>
        saved ? set.updateDocumentMetadataAndFlush(path, () => before) : Promise.resolve(set.updateFileData(path, before)),
      ),
    );
    if (restores.some((restore) => restore.status === "rejected")) {
      throw new Error(`${KIND_NAME[kind]} move failed and one or more repository rollbacks also failed.`);
    }
    throw error;
  }
}
