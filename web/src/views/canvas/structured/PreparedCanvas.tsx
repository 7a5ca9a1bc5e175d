// A structured canvas is drawn once the store has checked its images (and
// its recording) as a save would, so a missing or oversized image shows as
// one clear failure instead of a view that half loads. An invalid definition
// goes straight to the view, which names what is wrong.
import { useEffect, useState, type ReactNode } from "react";
import { checkCanvasDefinition } from "../../../model/canvas";
import type { Guard } from "../../../stores/canvas";
import { IMAGES_NOT_PREPARED, PREPARE_RETRY, PREPARING_IMAGES } from "../canvasTexts";

export interface PreparedCanvasProps {
  ownerPath: string;
  definition: unknown;
  prepare(ownerPath: string, definition: unknown, guard: Guard): Promise<unknown>;
  /** Told once per failed preparation, with the workspace's error text. */
  onFailed(error: string): void;
  children: ReactNode;
}

type State = "preparing" | "ready" | "failed";

export function PreparedCanvas({ ownerPath, definition, prepare, onFailed, children }: PreparedCanvasProps) {
  const valid = checkCanvasDefinition(definition).ok;
  const [state, setState] = useState<State>(valid ? "preparing" : "ready");
  const text = JSON.stringify(definition);
  useEffect(() => {
    if (!valid) return setState("ready");
    let current = true;
    setState("preparing");
    const guard = () => {
      if (!current) throw new Error(IMAGES_NOT_PREPARED);
    };
    prepare(ownerPath, definition, guard).then(
      () => current && setState("ready"),
      () => {
        if (!current) return;
        setState("failed");
        onFailed(IMAGES_NOT_PREPARED);
      },
    );
    return () => {
      current = false;
    };
    // The definition's text, not its identity: a reopened creation keeps its view.
  }, [ownerPath, text, valid, prepare]); // eslint-disable-line react-hooks/exhaustive-deps

  if (state === "preparing") return <p className="canvas-status">{PREPARING_IMAGES}</p>;
  if (state === "failed")
    return (
      <p className="canvas-error" role="alert">
        {PREPARE_RETRY}
      </p>
    );
  return <>{children}</>;
}
