// Older builds kept application icons inside resource front matter. When such a
// document becomes current, its icons move to the icon cache and the document is
// rewritten once without them (rewriting resources drops the stored icon).
import type { DocumentContext } from "../../model/documents";

export const MIGRATION_FAILED_LOG = "Failed to migrate file metadata:";

export interface IconMigrationStore {
  get(id: string): { path: string } | undefined;
  getCodecContext(id: string): DocumentContext | undefined;
  rewriteCodecContext(id: string, change: (context: DocumentContext) => DocumentContext): unknown;
  flush(id: string): Promise<void>;
}

export interface IconMigrationDeps {
  store: IconMigrationStore;
  /** Keeps an application's icon in the icon cache; invalid icons are refused. */
  storeIcon(appPath: string, dataUrl: string): Promise<void>;
  isValidIcon(appPath: string, dataUrl: string): boolean;
  /** Routes a failure as any document error is routed. */
  routeError(error: unknown, path: string): void;
}

/** The application icons stored in a document's resources, by application path. */
export function legacyIcons(context: DocumentContext | undefined): [string, string][] {
  const stored = context?.source.itemSources.resources;
  if (!stored) return [];
  return [...stored.values()].flatMap((resource) => {
    const { type, url, iconDataUrl } = resource;
    return type === "app" && typeof url === "string" && typeof iconDataUrl === "string" ? [[url, iconDataUrl] as [string, string]] : [];
  });
}

/** Once per document and page: a failed migration is tried again on the next activation. */
export function createIconMigration(deps: IconMigrationDeps): (documentId: string) => Promise<void> {
  const migrated = new Set<string>();
  return async (documentId) => {
    const doc = deps.store.get(documentId);
    const icons = legacyIcons(deps.store.getCodecContext(documentId));
    if (!doc || icons.length === 0 || migrated.has(doc.path)) return;
    migrated.add(doc.path);
    try {
      for (const [appPath, dataUrl] of icons) if (deps.isValidIcon(appPath, dataUrl)) await deps.storeIcon(appPath, dataUrl);
      deps.store.rewriteCodecContext(documentId, (context) => ({
        ...context,
        // No signature matches "": the resources count as changed and are written afresh.
        source: { ...context.source, originalKeySignatures: { ...context.source.originalKeySignatures, resources: "" } },
      }));
      await deps.store.flush(documentId);
    } catch (error) {
      migrated.delete(doc.path);
      console.error(MIGRATION_FAILED_LOG, error);
      deps.routeError(error, doc.path);
    }
  };
}
