// "How often should this repeat?": the question a drop asks when the drop
// default is Ask.
import { useEffect, useRef, useState } from "react";
import { addDays } from "../../model/dates";
import { useDismiss } from "../../ui";
import type { DropPromptView, PlannerHandlers } from "./plannerTypes";

/** n weeks from the week's first date: until that date plus 7 × (n − 1) days. */
export const untilAfterWeeks = (weekStart: string, weeks: number) => addDays(weekStart, 7 * (weeks - 1));

export function DropPrompt({ prompt, handlers }: { prompt: DropPromptView; handlers: Pick<PlannerHandlers, "onDropPromptChoose" | "onDropPromptDismiss"> }) {
  const root = useRef<HTMLDivElement>(null);
  const every = useRef<HTMLButtonElement>(null);
  const [until, setUntil] = useState(false);
  useDismiss([root], () => handlers.onDropPromptDismiss());
  useEffect(() => every.current?.focus(), []);
  const weekStart = prompt.weekStart;
  return (
    <div ref={root} role="group" aria-label="How often should this repeat?" className="planner-drop-prompt" style={{ left: prompt.x, top: prompt.y }}>
      <div className="planner-drop-prompt-title">How often should this repeat?</div>
      {!until ? (
        <>
          <button type="button" onClick={() => handlers.onDropPromptChoose("once")}>Once</button>
          <button type="button" ref={every} onClick={() => handlers.onDropPromptChoose("repeat")}>Every week</button>
          {weekStart && <button type="button" onClick={() => setUntil(true)}>Until…</button>}
        </>
      ) : (
        <>
          {[4, 12].map((weeks) => (
            <button key={weeks} type="button" onClick={() => handlers.onDropPromptChoose("repeatUntil", untilAfterWeeks(weekStart!, weeks))}>
              {`${weeks} weeks`}
            </button>
          ))}
          <input
            type="date"
            aria-label="Repeat until"
            min={weekStart ?? undefined}
            onChange={(event) => event.target.value >= (weekStart ?? "") && handlers.onDropPromptChoose("repeatUntil", event.target.value)}
          />
        </>
      )}
    </div>
  );
}
