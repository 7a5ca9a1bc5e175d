// What the background post sync reads of the frame's documents: each loaded
// document with a post as it is at the moment the sync asks, so an edit made
// while a run waits on Zernio is seen before anything is written.
import { decode } from "../../model/documents";
import type { Resource, SocialPost } from "../../model/documents/types";
import type { PostSyncHost } from "../../stores/socials";

export interface PostSyncView {
  posts: readonly { filePath: string; record: SocialPost; resources?: readonly Resource[] }[];
  activeFile: string | null;
  /** The active document's text as the editor holds it. */
  body: string;
  /** A loaded document's text as the document store holds it (post documents stay loaded), whichever editor changes it. */
  bodyOf?(path: string): string | undefined;
  /** The document's saved text; without it no step that rebuilds a request runs. */
  readText?(path: string): Promise<string>;
  saveRecord(path: string, record: SocialPost): Promise<void>;
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export function postSyncHost(view: () => PostSyncView): PostSyncHost {
  return {
    documents: () => {
      const { posts, activeFile, body, bodyOf } = view();
      const textOf = (path: string) => (path === activeFile ? body : (bodyOf?.(path) ?? ""));
      return posts.map((entry) => ({
        path: entry.filePath,
        record: entry.record,
        input: { name: fileName(entry.filePath), body: textOf(entry.filePath), resources: entry.resources ?? [] },
      }));
    },
    save: (path, record) => view().saveRecord(path, record),
    source: async (path) => {
      const { readText } = view();
      if (!readText) return null;
      const { body, metadata } = decode(await readText(path));
      return { body, fileName: fileName(path), resources: metadata.resources };
    },
  };
}
