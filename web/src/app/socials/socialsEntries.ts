// What the frame knows of Socials without its composer: whether the tab is
// there, and which loaded documents hold a post.
import type { StoredMetadata as DocumentData } from "../../stores/documentStore/types";
import type { Resource } from "../../model/documents/types";
import type { LocalEntry } from "../../model/socials/workspace/records";

const fileName = (path: string) => path.split("/").pop() ?? path;

/** The Socials tab exists when the selected Projects allow it and Socials or Skool posting is on. */
export function socialsTabShown(settings: Readonly<Record<string, unknown>>, tools: readonly string[] | null): boolean {
  return (tools === null || tools.includes("socials")) && (settings.socialsEnabled === true || settings.skoolEnabled !== false);
}

/** The sorted, unique list of documents with a post, with `path` in it. */
export function withSocialsFile(paths: unknown, path: string): string[] | null {
  const list = Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
  return list.includes(path) ? null : [...new Set([...list, path])].sort();
}

/** A loaded document with a post, and its Resources as loaded. */
export type SocialsEntry = LocalEntry & { resources?: readonly Resource[] };

/** Every loaded document that holds a post, titled by its file name. */
export function socialEntries(data: Readonly<Record<string, DocumentData>>): SocialsEntry[] {
  return Object.entries(data).flatMap(([filePath, metadata]) =>
    metadata.social ? [{ filePath, title: fileName(filePath).replace(/\.(md|markdown)$/i, ""), record: metadata.social, resources: metadata.resources }] : [],
  );
}
