// Changes the planner and board views make to documents: ticking and editing
// tasks, and marking a document done.
import type { FrameController } from "../frameController";

type Task = { id: string; content: string; completed?: boolean; completedAt?: string };

/** Applies a change to one document's tasks and saves it. */
function changeTasks(frame: FrameController, path: string, change: (tasks: Task[]) => Task[]): void {
  void frame.documents
    .updateDocumentMetadataAndFlush(path, (metadata) => ({ ...metadata, tasks: change((metadata.tasks ?? []) as Task[]) as typeof metadata.tasks }))
    .catch((error) => frame.documents.routeDocumentError(error, path, "save"));
}

export function toggleTask(frame: FrameController, path: string, taskId: string, now = new Date()): void {
  changeTasks(frame, path, (tasks) =>
    tasks.map((t) => (t.id === taskId ? { ...t, completed: !t.completed, ...(!t.completed ? { completedAt: now.toISOString() } : {}) } : t)),
  );
}

export function editTask(frame: FrameController, path: string, taskId: string, text: string): void {
  changeTasks(frame, path, (tasks) => tasks.map((t) => (t.id === taskId ? { ...t, content: text.trim() } : t)));
}

/** Marks the document done or not done, undoably. */
export function setTodoDone(frame: FrameController, path: string, done: boolean): void {
  void frame.files.setDone([path], done);
}
