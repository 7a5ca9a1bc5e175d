// An in-memory workspace service: documents with versions that change on
// every write, so stale-version rules are real.
import type { DocumentData } from "../../../src/stores/activation";
import type { AutomationWorkspaceService, ServiceDocument } from "../../../src/stores/automation";

export function metadata(patch: Partial<DocumentData> = {}): DocumentData {
  return { notes: [], tasks: [], resources: [], filePath: "", ...patch };
}

export class FakeWorkspace {
  enabled = true;
  readonly docs = new Map<string, ServiceDocument>();
  #counter = 0;

  put(path: string, body = "", data: Partial<DocumentData> = {}): ServiceDocument {
    const doc = { path, body, version: `v${++this.#counter}`, metadata: metadata({ ...data, filePath: path }) };
    this.docs.set(path, doc);
    return doc;
  }

  service(extra: Partial<AutomationWorkspaceService> = {}): AutomationWorkspaceService {
    const read = (path: string) => {
      const doc = this.docs.get(path);
      if (!doc) throw Object.assign(new Error("missing"), { code: "missing" });
      return doc;
    };
    return {
      isEnabled: () => this.enabled,
      getWorkspace: async () => ({ ready: true }),
      listDocuments: async () => ({ documents: [], total: 0 }),
      readDocument: async (path, ctx) => (ctx.check(), read(path)),
      mutateDocument: async (path, expected, change, ctx) => {
        ctx.check();
        const current = read(path);
        if (expected !== undefined && expected !== current.version) throw Object.assign(new Error("The document changed."), { code: "version_conflict" });
        const next = change(current);
        return this.put(path, next.body, next.metadata);
      },
      createDocument: async (path, body) => this.put(path, body),
      openDocument: async (path) => ({ path, view: "editor" }),
      openProject: async () => ({}),
      setView: async (view) => ({ view }),
      listPlanner: async (date) => ({ date }),
      scheduleDocument: async (_p, date) => ({ date }),
      unscheduleDocument: async (_p, date) => ({ date }),
      ...extra,
    };
  }
}
