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
  /** The saved text of a document not loaded; without it no step that rebuilds such a document's request runs. */
  readText?(path: string): Promise<string>;
  saveRecord(path: string, record: SocialPost): Promise<void>;
  /** A document's Resources with the imported placeholders standing in for media waiting for their files. */
  placed?(path: string, resources: readonly Resource[] | undefined): Resource[];
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const loadedText = (view: PostSyncView, path: string) => (path === view.activeFile ? view.body : view.bodyOf?.(path));

export function postSyncHost(view: () => PostSyncView): PostSyncHost {
  return {
    documents: () => {
      const now = view();
      return now.posts.map((entry) => ({
        path: entry.filePath,
        record: entry.record,
        input: { name: fileName(entry.filePath), body: loadedText(now, entry.filePath) ?? "", resources: entry.resources ?? [] },
      }));
    },
    save: (path, record) => view().saveRecord(path, record),
    // A loaded document is read as the editors hold it, which is also what its signature was taken from.
    source: async (path) => {
      const now = view();
      const entry = now.posts.find((candidate) => candidate.filePath === path);
      const text = loadedText(now, path);
      if (entry && text !== undefined) return { body: text, fileName: fileName(path), resources: entry.resources ?? [] };
      const { readText } = now;
      if (!readText) return null;
      const { body, metadata } = decode(await readText(path));
      return { body, fileName: fileName(path), resources: now.placed ? now.placed(path, metadata.resources) : metadata.resources };
    },
  };
}
