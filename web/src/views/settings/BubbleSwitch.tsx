// The floating bubble's switch: its state lives in the core, so the switch
// is drawn only once that state is known.
import { useEffect, useState } from "react";
import { SwitchRow } from "./controls";
import type { SettingsServices } from "./services";

const enabledOf = (payload: unknown): boolean | null => {
  if (typeof payload === "boolean") return payload;
  const enabled = typeof payload === "object" && payload !== null ? (payload as { enabled?: unknown }).enabled : undefined;
  return typeof enabled === "boolean" ? enabled : null;
};

export function BubbleSwitch({ bubble }: { bubble: SettingsServices["bubble"] }) {
  const [enabled, setEnabled] = useState<boolean | null>(null);

  useEffect(() => {
    let live = true;
    let changed = false;
    let stop: (() => void) | null = null;
    void bubble
      .onChanged((payload) => {
        const next = enabledOf(payload);
        if (!live || next === null) return;
        changed = true;
        setEnabled(next);
      })
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else unlisten();
        },
        (reason: unknown) => console.info("Bubble setting events unavailable:", reason),
      )
      .then(() => (live ? bubble.enabled() : null))
      .then(
        (answer) => {
          const next = enabledOf(answer);
          if (live && !changed && next !== null) setEnabled(next);
        },
        (reason: unknown) => console.error("Bubble setting:", reason),
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [bubble]);

  if (enabled === null) return null;
  return (
    <SwitchRow
      label="Show floating bubble when Velmar is hidden"
      description="A small Velmar button on each display that brings the app back. Right-click it for its own options."
      checked={enabled}
      onChange={(next) => {
        const before = enabled;
        setEnabled(next);
        bubble.setEnabled(next).catch((reason: unknown) => {
          console.error("Bubble setting:", reason);
          setEnabled(before);
        });
      }}
    />
  );
}
