// Lists, opens, saves and patches the designs of a document. Each design is a
// document of the document store, so it loads, saves and conflicts like any
// other; this store keeps the design's record valid, lists it among its
// owner's resources and checks every save against the Canvas limits.
import {
  applyCanvasPatches, checkCanvasDefinition, designFileBody, designFileText, designImageIds, designPath, htmlImageReferences,
  narrationIds, readDesignFile, validateDesign, type CanvasDefinition, type CanvasLimits, type CanvasPatch, type DesignRecord,
} from "../../model/canvas";
import { canonicalJson, isLowerUuidV4, type AiSource, type Resource } from "../../model/documents";
import { basename } from "../../platform/paths";
import { NativeClientError } from "../../platform/native";
import type { DocumentStore } from "../documentStore";
import { isConversationDocument } from "../conversations/conversationDocument";
import { CanvasMedia, type Guard } from "./canvasMedia";
import { MAX_DESIGNS } from "./designArtifacts";
import type { DesignStorage, NarrationFacts } from "./designStorage";
import {
  StructuredPreviews, type PreparedCanvas, type SnapshotPreviewOptions, type StructuredSnapshotPreview, type StructuredVideoPreview,
} from "./structuredPreviews";

export const MAX_SOURCE_BYTES = 49_152;

export interface DesignHandle {
  ownerPath: string;
  path: string;
  documentId: string;
  ownerDocumentId: string;
  /** "<documentId>:<local version>" */
  version: string;
  design: DesignRecord;
}

export interface DesignInput {
  id?: string;
  expectedVersion?: string;
  title: string;
  html: string;
  css: string;
  sourcePaths: string[];
  aiSource?: AiSource;
  conversationId?: string;
  structured?: unknown;
}

export interface PatchRequest {
  ownerPath: string;
  designId: string;
  expectedVersion: string;
  patch: { html?: { before: string; after: string }; css?: { before: string; after: string } };
}

export interface StructuredPatchRequest {
  ownerPath: string;
  designId: string;
  expectedVersion: string;
  patches: CanvasPatch[];
}

export interface DesignSource {
  path: string;
  version: string;
  body: string;
}

export interface DesignStoreOptions {
  limits: () => CanvasLimits;
  /** Checks a narration recording against the walkthrough that names it. */
  checkRecording: (definition: CanvasDefinition, recording: NarrationFacts) => void;
  now?: () => Date;
  newId?: () => string;
}

const stale = (message: string) => new NativeClientError("stale_version", message);
const documentIdOf = (version: string) => version.slice(0, version.lastIndexOf(":"));
const noGuard: Guard = () => undefined;
const SAFE_PAGE_START = "<!doctype html><html><head>";

/** A page opened from disk has no transport to name its encoding, so the file names it itself. */
const declaredUtf8 = (page: string) =>
  page.startsWith(SAFE_PAGE_START) ? `${SAFE_PAGE_START}<meta charset="utf-8">${page.slice(SAFE_PAGE_START.length)}` : page;

export class DesignStore {
  readonly #documents: DocumentStore;
  readonly #storage: DesignStorage;
  readonly #options: DesignStoreOptions;
  readonly #now: () => Date;
  readonly #newId: () => string;
  readonly media: CanvasMedia;
  readonly #structured: StructuredPreviews;

  constructor(documents: DocumentStore, storage: DesignStorage, options: DesignStoreOptions) {
    this.#documents = documents;
    this.#storage = storage;
    this.#options = options;
    this.#now = options.now ?? (() => new Date());
    this.#newId = options.newId ?? (() => crypto.randomUUID());
    this.media = new CanvasMedia(storage, options.limits);
    this.#structured = new StructuredPreviews(this.media, (ownerPath, definition, guard) => this.prepareCanvas(ownerPath, definition, guard));
  }

  get canvasLimits(): CanvasLimits {
    return this.media.limits;
  }

  /** The owner's document id, loaded fresh unless it has unsaved changes. */
  async owner(ownerPath: string): Promise<string> {
    const id = await this.#documents.load(ownerPath, "refresh-if-clean");
    if (isConversationDocument(this.#documents, id)) throw new Error("Select the document that owns the design.");
    return id;
  }

  async list(ownerPath: string): Promise<DesignHandle[]> {
    const ownerId = await this.owner(ownerPath);
    const { paths } = await this.#storage.directory(ownerPath, false);
    const handles: DesignHandle[] = [];
    for (const path of paths.slice(0, MAX_DESIGNS)) {
      try {
        handles.push(this.#handle(ownerPath, ownerId, await this.#documents.load(path, "refresh-if-clean")));
      } catch (error) {
        console.warn("[designs] skipped an unreadable design", path, error);
      }
    }
    return handles;
  }

  async open(ownerPath: string, id: string): Promise<DesignHandle> {
    if (!isLowerUuidV4(id)) throw new Error("Invalid design ID");
    const ownerId = await this.owner(ownerPath);
    const { directory, paths } = await this.#storage.directory(ownerPath, false);
    const path = directory === null ? null : designPath(directory, id);
    if (path === null || !paths.includes(path)) throw new Error("This design is missing. Copy its owner and companion together.");
    return this.#handle(ownerPath, ownerId, await this.#documents.load(path, "refresh-if-clean"));
  }

  #handle(ownerPath: string, ownerDocumentId: string, documentId: string): DesignHandle {
    const doc = this.#documents.get(documentId);
    if (!doc || !this.#documents.get(ownerDocumentId)) throw new Error("Reopen the design; its local document identity is unavailable.");
    const identity = this.#documents.getCodecContext(documentId)?.source.rawMetadata.velmarDesign;
    const design = readDesignFile({ identity, body: doc.body, fileName: basename(doc.path) });
    return { ownerPath, path: doc.path, documentId, ownerDocumentId, version: `${documentId}:${doc.localVersion}`, design };
  }

  /** The handle as its documents stand now. */
  current(handle: DesignHandle): DesignHandle {
    return this.#handle(handle.ownerPath, handle.ownerDocumentId, handle.documentId);
  }

  retain(handle: DesignHandle): () => void {
    const releases = [this.#documents.retain(handle.ownerDocumentId), this.#documents.retain(handle.documentId)];
    return () => releases.forEach((release) => release());
  }

  async #checkRecording(ownerPath: string, definition: CanvasDefinition, guard: Guard): Promise<NarrationFacts | null> {
    const recording = (definition as { recording?: { audioId?: unknown } }).recording;
    if (!recording || typeof recording.audioId !== "string") return null;
    const facts = await this.media.readNarration(ownerPath, recording.audioId);
    guard();
    this.#options.checkRecording(definition, facts);
    return facts;
  }

  /** A Canvas checked as a save would check it: its definition, its recording and its images. */
  async prepareCanvas(ownerPath: string, definition: unknown, guard: Guard = noGuard): Promise<PreparedCanvas> {
    const checked = checkCanvasDefinition(definition);
    if (!checked.ok) throw new Error(checked.message);
    const recording = await this.#checkRecording(ownerPath, checked.definition, guard);
    await this.#validatePage(ownerPath, { html: "", css: "", structured: checked.definition }, guard);
    return { definition: checked.definition, recording };
  }

  /** The page checks a save meets: the HTML as written, or one image element per Canvas image. */
  #validatePage(ownerPath: string, design: { html: string; css: string; structured?: CanvasDefinition }, guard: Guard): Promise<void> {
    const imageElements = design.structured ? designImageIds(design) : htmlImageReferences(design.html);
    return this.media.validatePage(ownerPath, { html: design.html, css: design.css, imageElements }, guard);
  }

  async save(ownerPath: string, input: DesignInput, guard: Guard = noGuard): Promise<DesignHandle> {
    // Refused before anything is written, so no design is left without an owner listing it.
    await this.owner(ownerPath);
    let structured: CanvasDefinition | undefined;
    if (input.structured !== undefined) {
      const checked = checkCanvasDefinition(input.structured);
      if (!checked.ok) throw new Error(checked.message);
      if (input.html !== "" || input.css !== "") throw new Error("Structured canvases cannot include HTML/CSS.");
      structured = (await this.prepareCanvas(ownerPath, checked.definition, guard)).definition;
    } else {
      await this.#validatePage(ownerPath, { html: input.html, css: input.css }, guard);
    }
    guard();
    let directory: string;
    try {
      const answer = await this.#storage.directory(ownerPath, true);
      if (answer.directory === null) throw new Error("no folder");
      directory = answer.directory;
    } catch {
      throw new Error("The managed design folder is unavailable.");
    }
    guard();
    const now = this.#now().toISOString();
    const fields = {
      version: structured ? (2 as const) : (1 as const), title: input.title, html: input.html, css: input.css, sourcePaths: input.sourcePaths,
      ...(input.aiSource ? { aiSource: input.aiSource } : {}), ...(input.conversationId ? { conversationId: input.conversationId } : {}),
      ...(structured ? { structured } : {}),
    };

    let documentId: string;
    if (input.id !== undefined) {
      const existing = await this.open(ownerPath, input.id);
      guard();
      if (input.expectedVersion !== existing.version) throw new Error("This design changed. Reload before saving.");
      if (existing.design.version !== fields.version) throw new Error("Create a separate Canvas instead of changing its format.");
      const { structured: _old, ...kept } = existing.design;
      const body = designFileBody({ ...kept, ...fields, id: existing.design.id, updatedAt: now });
      documentId = existing.documentId;
      this.#documents.updateBody(documentId, body);
      await this.#documents.flush(documentId);
    } else {
      const { paths } = await this.#storage.directory(ownerPath, false);
      if (paths.length >= MAX_DESIGNS) throw new Error(`This document has ${MAX_DESIGNS} designs. Choose another owner.`);
      const id = this.#newId();
      const text = designFileText(validateDesign({ ...fields, id, createdAt: now, updatedAt: now }));
      guard();
      documentId = await this.#documents.create(designPath(directory, id), text);
    }
    const ownerId = await this.owner(ownerPath);
    const handle = this.#handle(ownerPath, ownerId, documentId);
    await this.#listAmongResources(ownerId, handle.path, handle.design.title, input.aiSource);
    return this.#handle(ownerPath, ownerId, documentId);
  }

  async #listAmongResources(ownerId: string, url: string, title: string, aiSource: AiSource | undefined): Promise<void> {
    this.#documents.updateMetadata(ownerId, (metadata) => {
      const listed = metadata.resources.some((resource) => resource.url === url && resource.type === "file");
      const added: Resource = { id: this.#newId(), type: "file", title, url, createdAt: this.#now(), ...(aiSource ? { aiSource } : {}) };
      const resources = listed
        ? metadata.resources.map((resource) => (resource.url === url && resource.type === "file" ? { ...resource, title } : resource))
        : [...metadata.resources, added];
      return { ...metadata, resources };
    });
    await this.#documents.flush(ownerId);
  }

  async #write(handle: DesignHandle, record: DesignRecord): Promise<DesignHandle> {
    this.#documents.updateBody(handle.documentId, designFileBody(record));
    await this.#documents.flush(handle.documentId);
    return this.current(handle);
  }

  async patch(request: PatchRequest, guard: Guard = noGuard, aiSource?: AiSource): Promise<DesignHandle> {
    const opened = await this.open(request.ownerPath, request.designId);
    if (opened.design.version === 2) throw new Error("Use velmar_patch_structured_canvas for this creation.");
    if (documentIdOf(request.expectedVersion) !== opened.documentId) {
      throw stale("The creation's identity changed. Read velmar_read_design and adapt the patch before retrying.");
    }
    for (const part of ["html", "css"] as const) {
      const change = request.patch[part];
      if (change && change.before !== opened.design[part]) throw stale(`The creation's ${part} changed. Read velmar_read_design and adapt the patch before retrying.`);
    }
    const html = request.patch.html?.after ?? opened.design.html;
    const css = request.patch.css?.after ?? opened.design.css;
    validateDesign({ ...opened.design, html, css });
    await this.#validatePage(request.ownerPath, { html, css }, guard);
    const reopened = await this.open(request.ownerPath, request.designId);
    guard();
    if (reopened.documentId !== opened.documentId || reopened.design.html !== opened.design.html || reopened.design.css !== opened.design.css) {
      throw stale("The creation's HTML/CSS during validation changed. Read velmar_read_design and adapt the patch before retrying.");
    }
    const { aiSource: _previous, ...kept } = reopened.design;
    return this.#write(reopened, { ...kept, html, css, ...(aiSource ? { aiSource } : {}), updatedAt: this.#now().toISOString() });
  }

  async patchStructured(request: StructuredPatchRequest, guard: Guard = noGuard, aiSource?: AiSource): Promise<DesignHandle> {
    const opened = await this.open(request.ownerPath, request.designId);
    if (!opened.design.structured) throw new NativeClientError("unsupported", "Choose a structured Canvas.");
    if (documentIdOf(request.expectedVersion) !== opened.documentId) throw stale("Canvas identity changed. Read it again.");
    await this.prepareCanvas(request.ownerPath, applyCanvasPatches(opened.design.structured, request.patches), guard);
    const reopened = await this.open(request.ownerPath, request.designId);
    guard();
    if (reopened.documentId !== opened.documentId || canonicalJson(reopened.design.structured) !== canonicalJson(opened.design.structured)) {
      throw stale("Canvas layout changed during validation. Read it again.");
    }
    const structured = applyCanvasPatches(reopened.design.structured!, request.patches);
    const { aiSource: _previous, ...kept } = reopened.design;
    return this.#write(reopened, { ...kept, structured, ...(aiSource ? { aiSource } : {}), updatedAt: this.#now().toISOString() });
  }

  async setFavorite(handle: DesignHandle, imageId: string, on: boolean, guard: Guard = noGuard): Promise<DesignHandle> {
    const current = this.current(handle);
    guard();
    if (current.version !== handle.version) throw new Error("This design changed. Reload before saving favorites.");
    if (!designImageIds(current.design).includes(imageId)) throw new Error("Favorite image is not in this design.");
    const others = (current.design.favoriteImageIds ?? []).filter((id) => id !== imageId);
    const favoriteImageIds = on ? [...others, imageId] : others;
    return this.#write(current, { ...current.design, favoriteImageIds, updatedAt: this.#now().toISOString() });
  }

  /** Writes the design's page as a new HTML file beside it and lists it among the owner's resources. */
  async exportPreview(handle: DesignHandle, guard: Guard = noGuard, mode: "snapshot" | "interactive" = "snapshot"): Promise<string> {
    const checkCurrent = () => {
      guard();
      if (this.current(handle).version !== handle.version) throw new Error("This design changed. Reload it before exporting the preview.");
    };
    checkCurrent();
    const create = this.#storage.createExclusive?.bind(this.#storage);
    if (!create) throw new Error("HTML resources are unavailable in this workspace.");
    const { design } = handle;
    if (!design.structured && narrationIds(design.html).length > 0) {
      throw new Error("Narrated HTML export is not available yet. The saved WAV recording can be opened from Resources.");
    }
    const kind = design.structured ? mode : "preview";
    const page = !design.structured
      ? await this.media.preview(handle.ownerPath, { html: design.html, css: design.css, favorites: design.favoriteImageIds ?? [] }, guard)
      : mode === "interactive"
        ? await this.structuredInteractivePreview(handle.ownerPath, design.structured, guard)
        : (await this.structuredSnapshotPreview(handle.ownerPath, design.structured, { title: design.title }, guard)).page;
    const path = handle.path.replace(/\.md$/, `-${this.#newId()}.html`);
    checkCurrent();
    await create(path, declaredUtf8(page));
    checkCurrent();
    await this.#listAmongResources(handle.ownerDocumentId, path, `${design.title} · HTML ${kind}`, design.aiSource);
    return path;
  }

  /** The owner and the design's sources, each once, within the size the AI may be handed. */
  async sources(handle: DesignHandle, read: (path: string) => Promise<DesignSource>): Promise<DesignSource[]> {
    const paths = [...new Set([handle.ownerPath, ...handle.design.sourcePaths])];
    const sources: DesignSource[] = [];
    let bytes = 0;
    const utf8 = new TextEncoder();
    for (const path of paths) {
      const source = await read(path);
      bytes += utf8.encode(source.body).length;
      if (bytes > MAX_SOURCE_BYTES) throw new Error("Selected sources exceed 48 KiB. Select fewer files.");
      sources.push(source);
    }
    return sources;
  }

  preview(ownerPath: string, html: string, css: string, favorites: readonly string[], guard: Guard = noGuard): Promise<string> {
    return this.media.preview(ownerPath, { html, css, favorites }, guard);
  }

  interactivePreview(ownerPath: string, html: string, css: string, favorites: readonly string[], guard: Guard = noGuard): Promise<string> {
    return this.media.interactivePreview(ownerPath, { html, css, favorites }, guard);
  }

  structuredSnapshotPreview(ownerPath: string, definition: unknown, options: SnapshotPreviewOptions = {}, guard: Guard = noGuard): Promise<StructuredSnapshotPreview> {
    return this.#structured.snapshot(ownerPath, definition, options, guard);
  }

  structuredVideoPreview(ownerPath: string, definition: unknown, guard: Guard = noGuard): Promise<StructuredVideoPreview> {
    return this.#structured.video(ownerPath, definition, guard);
  }

  structuredInteractivePreview(ownerPath: string, definition: unknown, guard: Guard = noGuard): Promise<string> {
    return this.#structured.interactive(ownerPath, definition, guard);
  }

  displayImage(ownerPath: string, imageId: string, full: boolean, guard: Guard = noGuard): Promise<string> {
    return this.media.displayImage(ownerPath, imageId, full, guard);
  }

  readImage(ownerPath: string, imageId: string) {
    return this.media.readImage(ownerPath, imageId);
  }
}
