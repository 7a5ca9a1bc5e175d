// A Canvas creation made from an AI reply: its own Markdown file in the
// owner's `Designs` folder, listed among the owner's resources. The reply is
// checked again before the file is made and inside the owner's change, so a
// reply that changed meanwhile never becomes a creation.
import type { DesignInput, SaverDocument } from "../aiReplies";
import type { DocumentData } from "../activation";
import type { Resource } from "../../model/documents";
import { MAX_CSS, MAX_HTML, MAX_TITLE } from "./canvasDrafts";

export const MAX_DESIGNS = 200;
const REPLY_STYLE = "body{font:16px system-ui;margin:32px;color:#222;background:#f8f8f4}pre{white-space:pre-wrap;font:inherit}";
const DAMAGED = "Unsupported or damaged design definition. Its original file is preserved.";
const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
const DESIGN_URL = new RegExp(`/Designs/${UUID}\\.md$`);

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

const escapeHtml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

function fenced(text: string, language: string): string | null {
  const match = new RegExp("```" + language + "[ \\t]*\\r?\\n([\\s\\S]*?)\\r?\\n?```", "i").exec(text);
  return match ? match[1]! : null;
}

/** The page an AI reply describes: its first fenced HTML and CSS, else the reply as plain text. */
export function designFromReply(text: string): { html: string; css: string } {
  const html = fenced(text, "html");
  if (html === null) return { html: `<article><pre>${escapeHtml(text)}</pre></article>`, css: REPLY_STYLE };
  return { html, css: fenced(text, "css") ?? "" };
}

/** The design file: front matter naming it, then its record in a marked comment. */
function designFileText(record: { version: 1 | 2; id: string } & Record<string, unknown>): string {
  const json = JSON.stringify(record, null, 2).replace(/</g, "\\u003c").replace(/>/g, "\\u003e");
  const indented = json.split("\n").map((line) => `  ${line}`).join("\n");
  return `---\nvelmarDesign: {version: ${record.version}, id: ${record.id}}\n---\n# Design\n\n<!-- velmar-design/v1\n${indented}\n-->\n`;
}

const isDesignResource = (resource: Resource) => resource.type === "file" && !resource.deleted && !resource.ghost && DESIGN_URL.test(resource.url);

/** The companion folder holds a document's chats and creations: its path without the extension. */
const companionOf = (ownerPath: string) => ownerPath.replace(/\.(md|markdown)$/i, "");

export function designArtifactCreator(port: DesignArtifactPort, clock: DesignClock = { now: Date.now, newId: () => crypto.randomUUID() }) {
  return async (input: DesignInput, recheck: () => void): Promise<{ id: string; path: string }> => {
    const { html, css } = designFromReply(input.content);
    const title = (input.title.trim() || "AI design").slice(0, MAX_TITLE);
    if (html.length > MAX_HTML || css.length > MAX_CSS) throw new Error(DAMAGED);
    const owner = await port.readDocument(input.ownerPath);
    if (owner.metadata.resources.filter(isDesignResource).length >= MAX_DESIGNS) throw new Error(`This document has ${MAX_DESIGNS} designs. Choose another owner.`);

    const folder = `${companionOf(input.ownerPath)}/Designs`;
    try {
      await port.ensureDirectory(folder);
    } catch {
      throw new Error("The managed design folder is unavailable.");
    }
    const id = clock.newId();
    const path = `${folder}/${id}.md`;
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
