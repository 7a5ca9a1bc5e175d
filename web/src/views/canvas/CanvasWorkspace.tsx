// The Canvas view of a document: the new creation being drafted for it, shown
// in an isolated preview, and the way to ask AI chat for one. Drafts live in
// memory while the app runs; saving creations into the document's resources
// is not part of this view yet.
import { useSyncExternalStore } from "react";
import type { CanvasDrafts, CanvasDraft } from "../../stores/canvas";
import { previewDocument } from "./previewDocument";
import "./canvas.css";

export interface CanvasWorkspaceProps {
  ownerPath: string;
  drafts: CanvasDrafts;
  onClose(): void;
  onCreateWithAi(): void;
}

const documentName = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "");

export function CanvasWorkspace({ ownerPath, drafts, onClose, onCreateWithAi }: CanvasWorkspaceProps) {
  useSyncExternalStore((l) => drafts.version.subscribe(l), () => drafts.version.get());
  const draft = drafts.get(ownerPath);
  const name = documentName(ownerPath);
  const blank = draft.html.trim() === "" && draft.css.trim() === "";
  const change = (patch: Partial<CanvasDraft>) => drafts.set(ownerPath, { ...draft, ...patch });
  return (
    <section className="canvas-workspace" aria-label="Canvas workspace">
      <header className="canvas-workspace-header">
        <h2>{name}</h2>
        <button type="button" onClick={onClose}>
          Close Canvas
        </button>
      </header>
      <div className="canvas-workspace-columns">
        <div className="canvas-workspace-editor">
          <label>
            Title
            <input value={draft.title} maxLength={200} onChange={(event) => change({ title: event.target.value })} />
          </label>
          <label>
            HTML
            <textarea value={draft.html} maxLength={200_000} onChange={(event) => change({ html: event.target.value })} />
          </label>
          <label>
            CSS
            <textarea value={draft.css} maxLength={50_000} onChange={(event) => change({ css: event.target.value })} />
          </label>
        </div>
        <div className="canvas-workspace-preview">
          {blank ? (
            <div className="canvas-workspace-empty">
              <h3>{`Create something for ${name}`}</h3>
              <p>Describe what you want in AI chat. Your creation will appear here and save in this document’s Resources.</p>
              <button type="button" onClick={onCreateWithAi}>
                Create with AI
              </button>
            </div>
          ) : (
            <iframe title="Canvas preview" sandbox="" srcDoc={previewDocument(draft)} />
          )}
        </div>
      </div>
      <footer className="canvas-workspace-status">{blank ? "Create from AI chat" : "Draft kept while Velmar is open"}</footer>
    </section>
  );
}
