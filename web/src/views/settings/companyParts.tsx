// Small pieces the company sections share: a store's state as React state,
// a name shown isolated so that its writing direction never reorders the text
// around it, and a copy button that tells how the copy went.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";

export interface Subscribable<S> {
  readonly state: S;
  subscribe(listener: () => void): () => void;
}

export function useStoreState<S>(store: Subscribable<S>): S {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.state,
  );
}

/**
 * A store that lives exactly as long as its effect: made, started and disposed
 * there, so a remount (strict mode mounts every effect twice) never keeps using
 * a disposed store. Null until the first effect has run.
 */
export function useOwnedStore<T extends { dispose(): void }>(make: () => T, start: (store: T) => void): T | null {
  const [store, setStore] = useState<T | null>(null);
  // Made once: the caller's key remounts the component when what the store belongs to changes.
  useEffect(() => {
    const owned = make();
    setStore(owned);
    start(owned);
    return () => owned.dispose();
  }, []);
  return store;
}

/** A name from other people, isolated from its surroundings. */
export function Name({ children }: { children: string }) {
  return (
    <span className="company-name" style={{ unicodeBidi: "isolate" }}>
      {children}
    </span>
  );
}

export type WriteClipboard = (text: string) => Promise<void>;

/** A button that copies `text` and then shows `copied` or `failed`. */
export function CopyButton({ label, text, copied, failed, writeClipboard, disabled }: { label: string; text: string; copied: string; failed: string; writeClipboard: WriteClipboard; disabled?: boolean }) {
  const [result, setResult] = useState<string | null>(null);
  const copy = () => {
    setResult(null);
    let pending: Promise<void>;
    try {
      pending = writeClipboard(text);
    } catch (error) {
      pending = Promise.reject(error);
    }
    void pending.then(() => setResult(copied), () => setResult(failed));
  };
  return (
    <>
      <button type="button" className="dialog-button" disabled={disabled} onClick={copy}>
        {label}
      </button>
      {result ? <span className={result === failed ? "settings-error" : "settings-muted"} role="status">{result}</span> : null}
    </>
  );
}

export function Failure({ text }: { text: string | null }): ReactNode {
  return text ? <p className="settings-error" role="alert">{text}</p> : null;
}
