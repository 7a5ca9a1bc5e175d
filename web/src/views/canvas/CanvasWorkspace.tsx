// The Canvas of a document: its saved creations and the draft being edited,
// shown in an isolated preview, saved into the document's resources and
// handed to AI chat for revision. Two presentations: the Canvas view of the
// window, and a modal editor that also shows the HTML and CSS.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { designImageIds, MAX_DESIGN_CSS, MAX_DESIGN_HTML, MAX_DESIGN_TITLE, narrationIds, VIDEO_SIZES, videoExportSize, type VideoSize } from "../../model/canvas";
import { canvasContextOf, isBlank, type ArtworkPreview, type CanvasContext, type CanvasDrafts, type DesignHandle, type DesignStore } from "../../stores/canvas";
import { ModalDialog } from "../../ui";
import { CanvasPreview } from "./CanvasPreview";
import {
  FAVORITE_FAILED, FAVORITES_NEED_SAVE, HTML_SAVED, INTERACTIVE_SAVED, ISOLATION_NOTE, NEW_CREATION, READING, RELOADED, SAVED, SNAPSHOT_SAVED, VIDEO_CHANGED, statusLine, videoExported, type Presentation,
} from "./canvasTexts";
import type { NarrationAsset } from "./narrationPlayer";
import { SourceDocuments } from "./SourceDocuments";
import { PreparedCanvas } from "./structured/PreparedCanvas";
import { StructuredCanvasView, type StructuredCanvasViewProps } from "./structured/StructuredCanvasView";
import { useCreations, type SelectionRequest } from "./useCreations";
import "./canvas.css";

export type CanvasStore = Pick<
  DesignStore,
  "list" | "open" | "save" | "retain" | "setFavorite" | "exportPreview" | "preview" | "interactivePreview" | "structuredVideoPreview" | "displayImage" | "canvasLimits" | "prepareCanvas"
>;

export interface VideoExportRequest {
  ownerPath: string;
  html: string;
  title: string;
  width: number;
  height: number;
  outputWidth?: number;
  outputHeight?: number;
  audioId: string | null;
}

export interface CanvasWorkspaceProps {
  ownerPath: string;
  store: CanvasStore;
  drafts: CanvasDrafts;
  /** The Markdown documents a creation may draw on. */
  documents: readonly string[];
  presentation?: Presentation;
  request?: SelectionRequest | null;
  artwork?: ArtworkPreview | null;
  onDismissArtwork?(): void;
  onContext?(context: CanvasContext | null): void;
  onClose(): void;
  onCreateWithAi?(ownerPath: string, sourcePaths: string[]): void;
  onRevise?(handle: DesignHandle): Promise<void> | void;
  onOpenMarkdown?(path: string): void;
  /** The exported file's path, or null when the user chose no file. */
  exportVideo?(request: VideoExportRequest): Promise<string | null>;
  readNarration?(ownerPath: string, audioId: string): Promise<NarrationAsset>;
  /** The local voice that speaks walkthrough steps. */
  voice?: StructuredCanvasViewProps["voice"];
}

const documentName = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

export function CanvasWorkspace(props: CanvasWorkspaceProps) {
  const { ownerPath, store, drafts, documents, presentation = "workspace", request, onClose } = props;
  useSyncExternalStore((listener) => drafts.version.subscribe(listener), () => drafts.version.get());
  const creations = useCreations(ownerPath, store, drafts, request);
  const { selected, draft, unsaved, loading, busy, notice } = creations;
  const workspace = presentation === "workspace";
  const artwork = workspace && props.artwork && props.artwork.ownerPath === ownerPath ? props.artwork : null;
  const structured = selected?.design.structured !== undefined;
  const disabled = loading || busy !== null;
  const clean = selected !== null && !unsaved;
  const name = documentName(ownerPath);
  const previewArea = useRef<HTMLDivElement>(null);
  // Bumped by Reload, so the preview is built again from the saved creation.
  const [rebuilt, setRebuilt] = useState(0);
  const prepareCanvas = useCallback<CanvasStore["prepareCanvas"]>((owner, definition, guard) => store.prepareCanvas(owner, definition, guard), [store]);

  const context = canvasContextOf({
    ownerPath,
    artwork,
    saved: selected ? { path: selected.path, designId: selected.design.id, version: selected.version } : null,
    imageIds: designImageIds({ html: draft.html, structured: selected?.design.structured }),
    draft,
    hasUnsavedChanges: unsaved,
  });
  const contextKey = JSON.stringify(context);
  useEffect(() => {
    if (workspace) props.onContext?.(context);
  }, [contextKey, workspace]); // eslint-disable-line react-hooks/exhaustive-deps

  const save = () =>
    creations.run("Saving…", async (check) => {
      const oldId = selected?.design.id ?? null;
      const handle = await store.save(
        ownerPath,
        {
          ...(selected ? { id: selected.design.id, expectedVersion: draft.version ?? selected.version } : {}),
          ...(selected?.design.structured !== undefined ? { structured: selected.design.structured } : {}),
          ...(selected?.design.aiSource ? { aiSource: selected.design.aiSource } : {}),
          ...(selected?.design.conversationId ? { conversationId: selected.design.conversationId } : {}),
          title: draft.title,
          html: structured ? "" : draft.html,
          css: structured ? "" : draft.css,
          sourcePaths: draft.sourcePaths,
        },
        check,
      );
      const listed = await store.list(ownerPath);
      check();
      creations.settle(listed, handle, oldId);
      return SAVED;
    });

  const reload = () =>
    creations.run("Reloading…", async (check) => {
      if (!selected) return null;
      const handle = await store.open(ownerPath, selected.design.id);
      check();
      drafts.drop(ownerPath, selected.design.id);
      creations.replace(handle);
      setRebuilt((n) => n + 1);
      return RELOADED;
    });

  const exportHtml = (mode: "snapshot" | "interactive") =>
    creations.run("Saving…", async (check) => {
      if (!selected) return null;
      await store.exportPreview(selected, check, mode);
      return !structured ? HTML_SAVED : mode === "interactive" ? INTERACTIVE_SAVED : SNAPSHOT_SAVED;
    });

  const exportVideo = () =>
    creations.run("Exporting video…", async (check) => {
      if (!selected || !props.exportVideo) return null;
      const reopen = async () => {
        const handle = await store.open(ownerPath, selected.design.id);
        check();
        if (handle.documentId !== selected.documentId || handle.version !== selected.version) throw new Error(VIDEO_CHANGED);
        return handle;
      };
      const { design } = await reopen();
      const movie = design.structured !== undefined ? await store.structuredVideoPreview(ownerPath, design.structured, check) : null;
      const html = movie ? movie.page : await store.preview(ownerPath, design.html, design.css, design.favoriteImageIds ?? [], check);
      await reopen();
      const rect = previewArea.current?.getBoundingClientRect();
      const size = videoExportSize(rect ? { width: rect.width, height: rect.height } : null, drafts.videoSize);
      const audioId = movie ? movie.audioId : (narrationIds(design.html)[0] ?? null);
      const path = await props.exportVideo({ ownerPath, html, title: design.title, ...size, audioId });
      return path === null ? null : videoExported(path);
    });

  const revise = () =>
    creations.run("Opening AI chat…", async () => {
      if (selected) await props.onRevise?.(selected);
      return null;
    });

  const saveFavorite = async (imageId: string, checked: boolean): Promise<boolean> => {
    if (!selected || unsaved) {
      creations.setNotice({ text: FAVORITES_NEED_SAVE, error: true });
      return false;
    }
    let ok = false;
    await creations.run("Saving…", async (check) => {
      const handle = await store.setFavorite(selected, imageId, checked, check);
      const listed = await store.list(ownerPath);
      check();
      creations.settle(listed, handle, handle.design.id);
      ok = true;
      return null;
    });
    return ok;
  };

  const header = workspace ? <h2>{name}</h2> : <h2 id="canvas-dialog-title">{`Canvas · ${name}`}</h2>;
  const empty = workspace && !artwork && selected === null && isBlank(draft);
  const canSave = draft.title.trim() !== "" && (!workspace || structured || draft.html.trim() !== "");

  const preview = loading ? (
    <p className="canvas-status">{READING}</p>
  ) : empty ? (
    <div className="canvas-workspace-empty">
      <h3>{`Create something for ${name}`}</h3>
      <p>Describe what you want in AI chat. Your creation will appear here and save in this document’s Resources.</p>
      <button type="button" onClick={() => props.onCreateWithAi?.(ownerPath, draft.sourcePaths)}>
        Create with AI
      </button>
    </div>
  ) : artwork ? (
    <CanvasPreview key={`artwork:${artwork.path}`} ownerPath={ownerPath} html={artwork.html} css="" store={store} />
  ) : structured && selected ? (
    <PreparedCanvas
      key={`${selected.design.id}:${rebuilt}`}
      ownerPath={ownerPath}
      definition={selected.design.structured}
      prepare={prepareCanvas}
      onFailed={(text) => creations.setNotice({ text, error: true })}
    >
      <StructuredCanvasView
        definition={selected.design.structured}
        ownerKey={`${ownerPath}\0${selected.design.id}`}
        images={{
          load: (imageId, full) => store.displayImage(ownerPath, imageId, full),
          favorites: clean ? new Set(selected.design.favoriteImageIds ?? []) : null,
          onFavorite: (imageId, on) =>
            void saveFavorite(imageId, on).then((saved) => saved || creations.setNotice({ text: FAVORITE_FAILED, error: true })),
        }}
        voice={props.voice}
        readRecording={props.readNarration && ((audioId) => props.readNarration!(ownerPath, audioId))}
      />
    </PreparedCanvas>
  ) : (
    <CanvasPreview
      key={`${selected?.design.id ?? "new"}:${rebuilt}`}
      ownerPath={ownerPath}
      html={draft.html}
      css={draft.css}
      store={store}
      favorites={selected ? { saved: selected.design.favoriteImageIds ?? [], enabled: () => clean && busy === null, save: saveFavorite } : undefined}
      readNarration={props.readNarration}
    />
  );

  const controls = (
    <div className="canvas-actions">
      <button type="button" disabled={disabled || !canSave} onClick={() => void save()}>
        {busy === "Saving…" ? "Saving…" : "Save creation"}
      </button>
      {selected ? (
        <button type="button" disabled={disabled} onClick={() => void reload()}>
          {workspace ? "Reload" : unsaved ? "Discard draft" : "Reload saved"}
        </button>
      ) : null}
      {selected && !workspace && !structured ? (
        <button type="button" disabled={disabled || !clean} onClick={() => void exportHtml("snapshot")}>
          Save preview as HTML resource
        </button>
      ) : null}
      {selected && structured ? (
        <>
          <button type="button" disabled={disabled || !clean} onClick={() => void exportHtml("interactive")}>
            Export interactive HTML
          </button>
          <button type="button" disabled={disabled || !clean} onClick={() => void exportHtml("snapshot")}>
            Export snapshot (HTML)
          </button>
        </>
      ) : null}
      {selected && props.exportVideo ? (
        <>
          <button type="button" disabled={disabled || !clean} onClick={() => void exportVideo()}>
            {busy === "Exporting video…" ? "Exporting video…" : "Export video (MP4)"}
          </button>
          <select
            aria-label="Video size"
            value={String(drafts.videoSize)}
            disabled={disabled}
            onChange={(event) => (drafts.videoSize = (event.target.value === "preview" ? "preview" : Number(event.target.value)) as VideoSize)}
          >
            {VIDEO_SIZES.map((size) => (
              <option key={size.label} value={String(size.value)}>
                {size.label}
              </option>
            ))}
          </select>
        </>
      ) : null}
      {selected && props.onRevise ? (
        <button type="button" disabled={disabled || !clean} onClick={() => void revise()}>
          {workspace ? "Revise with AI" : selected.design.aiSource || selected.design.conversationId ? "Open source chat" : "Revise"}
        </button>
      ) : null}
      {selected && !workspace && props.onOpenMarkdown ? (
        <button type="button" disabled={disabled} onClick={() => props.onOpenMarkdown?.(selected.path)}>
          Markdown
        </button>
      ) : null}
      <button type="button" disabled={disabled} onClick={() => choose(null, workspace)}>
        New
      </button>
    </div>
  );

  function choose(id: string | null, askAi: boolean) {
    props.onDismissArtwork?.();
    creations.choose(id === null ? null : (creations.handles.find((handle) => handle.design.id === id) ?? null));
    if (askAi) props.onCreateWithAi?.(ownerPath, [ownerPath]);
  }

  const editor = (
    <div className="canvas-workspace-editor">
      <label>
        Saved creation
        <select value={artwork ? "artwork" : (selected?.design.id ?? "")} disabled={disabled} onChange={(event) => choose(event.target.value || null, false)}>
          {artwork ? (
            <option value="artwork" disabled>
              {artwork.title}
            </option>
          ) : null}
          <option value="">{NEW_CREATION}</option>
          {creations.handles.map((handle) => (
            <option key={handle.design.id} value={handle.design.id}>
              {handle.design.title}
            </option>
          ))}
        </select>
      </label>
      <label>
        Title
        <input value={draft.title} maxLength={MAX_DESIGN_TITLE} disabled={disabled} onChange={(event) => creations.edit({ title: event.target.value })} />
      </label>
      {!workspace && !structured ? (
        <>
          <label>
            HTML
            <textarea value={draft.html} maxLength={MAX_DESIGN_HTML} disabled={disabled} onChange={(event) => creations.edit({ html: event.target.value })} />
          </label>
          <label>
            CSS
            <textarea value={draft.css} maxLength={MAX_DESIGN_CSS} disabled={disabled} onChange={(event) => creations.edit({ css: event.target.value })} />
          </label>
        </>
      ) : null}
      <SourceDocuments
        presentation={presentation}
        ownerPath={ownerPath}
        documents={documents}
        chosen={draft.sourcePaths}
        disabled={disabled}
        onChange={(sourcePaths) => creations.edit({ sourcePaths })}
      />
      {controls}
      {notice ? (
        <p className={notice.error ? "canvas-error" : "canvas-notice"} role={notice.error ? "alert" : "status"}>
          {notice.text}
        </p>
      ) : null}
    </div>
  );

  const status = statusLine(presentation, {
    artworkTitle: artwork?.title ?? null,
    unsaved: selected !== null && unsaved,
    newNonEmpty: selected === null && !isBlank(draft),
    saved: selected !== null,
  });
  const body = (
    <>
      <header className="canvas-workspace-header">
        {header}
        <button type="button" onClick={onClose}>
          Close Canvas
        </button>
      </header>
      <div className="canvas-workspace-columns">
        {editor}
        <div className="canvas-workspace-preview" ref={previewArea}>
          {preview}
          {!workspace ? <p className="canvas-isolation-note">{ISOLATION_NOTE}</p> : null}
        </div>
      </div>
      <footer className="canvas-workspace-status">{status}</footer>
    </>
  );
  return workspace ? (
    <section className="canvas-workspace" aria-label="Canvas workspace">
      {body}
    </section>
  ) : (
    <ModalDialog className="canvas-workspace canvas-workspace--dialog" aria-label="Canvas workspace" onRequestClose={onClose}>
      {body}
    </ModalDialog>
  );
}
