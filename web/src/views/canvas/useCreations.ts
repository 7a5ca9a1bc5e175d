// The creations of one owner as the workspace sees them: the list read from
// the store, the one selected, and the operations on it, one at a time. Each
// answer that arrives after the owner, the store or the selection request
// moved on is dropped.
import { useEffect, useRef, useState } from "react";
import { CanvasDrafts, newDraft, sourceList, type CanvasDraft, type DesignHandle, type DesignInput, type Guard } from "../../stores/canvas";
import { SAVE_FAILED, WORKSPACE_CHANGED } from "./canvasTexts";

export interface CreationStore {
  list(ownerPath: string): Promise<DesignHandle[]>;
  open(ownerPath: string, id: string): Promise<DesignHandle>;
  save(ownerPath: string, input: DesignInput, guard?: Guard): Promise<DesignHandle>;
  retain(handle: DesignHandle): () => void;
}

export interface SelectionRequest {
  ownerPath: string;
  creationId: string;
  counter: number;
}

/** The draft a saved creation starts from. */
export function savedDraft(handle: DesignHandle): CanvasDraft {
  const { design } = handle;
  return { title: design.title, html: design.html, css: design.css, sourcePaths: sourceList(handle.ownerPath, design.sourcePaths), version: handle.version };
}

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export function useCreations(ownerPath: string, store: CreationStore, drafts: CanvasDrafts, request: SelectionRequest | null | undefined) {
  const [handles, setHandles] = useState<DesignHandle[]>([]);
  const [selected, setSelected] = useState<DesignHandle | null>(null);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ text: string; error: boolean } | null>(null);
  const sequence = useRef(0);
  const counter = request && request.ownerPath === ownerPath ? request.counter : null;

  useEffect(() => {
    const mine = ++sequence.current;
    setLoading(true);
    setBusy(null);
    setNotice(null);
    setSelected(null);
    void (async () => {
      try {
        const listed = await store.list(ownerPath);
        let chosen: DesignHandle | null;
        if (request && counter !== null && drafts.takeRequest(ownerPath, counter)) chosen = await store.open(ownerPath, request.creationId);
        else {
          const last = drafts.selected(ownerPath);
          chosen = last === null ? null : (listed.find((handle) => handle.design.id === last) ?? listed[0] ?? null);
        }
        if (mine !== sequence.current) return;
        setHandles(listed);
        setSelected(chosen);
        drafts.select(ownerPath, chosen?.design.id ?? null);
      } catch (error) {
        if (mine === sequence.current) setNotice({ text: messageOf(error, SAVE_FAILED), error: true });
      } finally {
        if (mine === sequence.current) setLoading(false);
      }
    })();
    // The request object may be rebuilt; its counter is what names it.
  }, [ownerPath, store, drafts, counter]); // eslint-disable-line react-hooks/exhaustive-deps

  // The selected creation stays loaded in the store while it is shown.
  useEffect(() => (selected ? store.retain(selected) : undefined), [store, selected]);

  const id = selected?.design.id ?? null;
  const saved = selected ? savedDraft(selected) : newDraft(ownerPath);
  const kept = drafts.get(ownerPath, id);
  const draft = kept ?? saved;

  /** Runs one operation; its check fails once anything it started from has moved on. */
  const run = async (label: string, work: (check: () => void) => Promise<string | null>): Promise<void> => {
    if (busy !== null || loading) return;
    const mine = ++sequence.current;
    const check = () => {
      if (mine !== sequence.current) throw new Error(WORKSPACE_CHANGED);
    };
    setBusy(label);
    setNotice(null);
    try {
      const text = await work(check);
      check();
      if (text !== null) setNotice({ text, error: false });
    } catch (error) {
      // Shown even when the workspace moved on: the user must learn the edits were not saved.
      setNotice({ text: messageOf(error, SAVE_FAILED), error: true });
    } finally {
      if (mine === sequence.current) setBusy(null);
    }
  };

  const choose = (handle: DesignHandle | null) => {
    sequence.current += 1;
    setBusy(null);
    setNotice(null);
    setSelected(handle);
    drafts.select(ownerPath, handle?.design.id ?? null);
  };

  return {
    handles,
    selected,
    draft,
    saved,
    unsaved: kept !== undefined,
    loading,
    busy,
    notice,
    setNotice,
    run,
    choose,
    /** Every change updates the draft at once; one back at its saved text is dropped. */
    edit: (change: Partial<CanvasDraft>) => drafts.set(ownerPath, id, { ...draft, ...change }, saved),
    /** After a save: the new list and creation, the drafts of both keys gone. */
    settle: (listed: DesignHandle[], handle: DesignHandle, oldId: string | null) => {
      drafts.drop(ownerPath, oldId);
      drafts.drop(ownerPath, handle.design.id);
      setHandles(listed);
      setSelected(handle);
      drafts.select(ownerPath, handle.design.id);
    },
    replace: (handle: DesignHandle) => {
      setSelected(handle);
      setHandles((list) => list.map((each) => (each.design.id === handle.design.id ? handle : each)));
    },
  };
}
