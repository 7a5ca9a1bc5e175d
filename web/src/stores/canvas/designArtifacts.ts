// A Canvas creation made from an AI reply: its own Markdown file in the
// owner's `Designs` folder, listed among the owner's resources. The reply is
// checked again before the file is made and inside the owner's change, so a
// reply that changed meanwhile never becomes a creation.
import type { DesignInput, SaverDocument } from "../aiReplies";
import type { DocumentData } from "../activation";
import type { Resource } from "../../model/documents";
import { designFileText, designFromReply, designPath, designResource, DAMAGED_DESIGN, MAX_DESIGN_CSS, MAX_DESIGN_HTML, MAX_DESIGN_TITLE } from "../../model/canvas";

export const MAX_DESIGNS = 200;

export interface DesignArtifactPort {
  readDocument(path: string): Promise<SaverDocument>;
  mutateDocument(path: string, version: string, change: (doc: SaverDocument) => { body?: string; metadata: DocumentData }): Promise<SaverDocument>;
  /** Makes the folder unless it is already there. */
  ensureDirectory(path: string): Promise<void>;
  /** Writes a new file; fails when anything is at `path`. */
  createExclusive(path: string, contents: string): Promise<void>;
}

export interface DesignClock {
  now(): number;
  newId(): string;
}

const isDesignResource = (resource: Resource) => designResource(resource) !== null;

/** The companion folder holds a document's chats and creations: its path without the extension. */
const companionOf = (ownerPath: string) => ownerPath.replace(/\.(md|markdown)$/i, "");

export function designArtifactCreator(port: DesignArtifactPort, clock: DesignClock = { now: Date.now, newId: () => crypto.randomUUID() }) {
  return async (input: DesignInput, recheck: () => void): Promise<{ id: string; path: string }> => {
    const { html, css } = designFromReply(input.content);
    const title = (input.title.trim() || "AI design").slice(0, MAX_DESIGN_TITLE);
    if (html.length > MAX_DESIGN_HTML || css.length > MAX_DESIGN_CSS) throw new Error(DAMAGED_DESIGN);
    const owner = await port.readDocument(input.ownerPath);
    if (owner.metadata.resources.filter(isDesignResource).length >= MAX_DESIGNS) throw new Error(`This document has ${MAX_DESIGNS} designs. Choose another owner.`);

    const companion = companionOf(input.ownerPath);
    const folder = `${companion}/Designs`;
    try {
      await port.ensureDirectory(folder);
    } catch {
      throw new Error("The managed design folder is unavailable.");
    }
    const id = clock.newId();
    const path = designPath(companion, id);
    const at = new Date(clock.now());
    const record = {
      version: 1 as const, id, title, html, css, sourcePaths: [input.ownerPath],
      conversationId: input.source.conversationId, aiSource: input.source, createdAt: at.toISOString(), updatedAt: at.toISOString(),
    };
    recheck();
    await port.createExclusive(path, designFileText(record));

    // Listing it merges into the owner as it is now, so an edit made meanwhile leaves no creation unlisted.
    const latest = await port.readDocument(input.ownerPath);
    await port.mutateDocument(input.ownerPath, latest.version, (current) => {
      recheck();
      const resources = current.metadata.resources;
      const listed = resources.find((resource) => resource.url === path);
      const added: Resource = { id: clock.newId(), type: "file", title, url: path, createdAt: at, aiSource: input.source };
      const next = listed ? resources.map((resource) => (resource === listed ? { ...resource, title } : resource)) : [...resources, added];
      return { metadata: { ...current.metadata, resources: next } };
    });
    return { id, path };
  };
}
