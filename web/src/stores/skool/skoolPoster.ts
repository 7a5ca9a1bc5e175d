// Posting one document to Skool: one post at a time, a local image uploaded
// first so the post can carry it, the post built again with that file and
// stopped by its first error, then the post's address in its community.
import type { MediaChoice } from "../../model/socials/media";
import { buildSkoolPost, skoolImage, skoolPostAddress } from "../../model/skool/post";
import type { SkoolCommunity, SkoolTransport, SkoolUploadProgress } from "../../platform/native/skoolClient";
import { createSkoolPost } from "./skoolApi";

export interface SkoolPostRequest {
  community: SkoolCommunity | null;
  categoriesLoading: boolean;
  labelId: string;
  /** The document's path: the one post going out is known by it. */
  filePath: string;
  body: string;
  fileName: string;
  media: MediaChoice;
  resourceUrls: readonly string[];
  videoUrl?: string;
  newId(): string;
  onStatus(text: string): void;
  onProgress?(progress: SkoolUploadProgress): void;
}

export interface SkoolPostResult {
  title: string;
  /** Where the post can be opened; null when Skool named no post. */
  address: string | null;
}

export const UPLOADING_IMAGE = "Uploading image…";
export const POSTING = "Posting to Skool…";

export class SkoolPoster {
  private going: { path: string; name: string } | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly transport: Pick<SkoolTransport, "request" | "uploadMedia">) {}

  get busy(): boolean {
    return this.going !== null;
  }

  /** The file whose post is going out, so another file's composer can say so; null when none is. */
  get postingFile(): { path: string; name: string } | null {
    return this.going;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private setGoing(file: { path: string; name: string } | null): void {
    this.going = file;
    for (const listener of [...this.listeners]) listener();
  }

  async post(request: SkoolPostRequest): Promise<SkoolPostResult> {
    const community = request.community;
    if (!community) throw new Error("Choose a Skool community first.");
    if (request.categoriesLoading) throw new Error("Wait for this community's categories to load.");
    if (this.going !== null) throw new Error("A Skool post is already going out.");
    this.setGoing({ path: request.filePath, name: request.fileName });
    try {
      const build = (attachmentFileIds: readonly string[]) => {
        const compiled = buildSkoolPost({ ...request, groupId: community.id, attachmentFileIds });
        const error = compiled.issues.find((issue) => issue.severity === "error");
        if (error) throw new Error(error.message);
        return compiled;
      };
      build([]);
      const image = skoolImage(request.media);
      const attachments: string[] = [];
      if (image?.origin === "local") {
        request.onStatus(UPLOADING_IMAGE);
        attachments.push(await this.transport.uploadMedia(image.resource.url, request.newId(), request.onProgress));
      }
      const compiled = build(attachments);
      request.onStatus(POSTING);
      const created = await createSkoolPost(this.transport, compiled.body);
      return { title: compiled.title, address: skoolPostAddress(community.slug, created.name) };
    } finally {
      this.setGoing(null);
    }
  }
}
