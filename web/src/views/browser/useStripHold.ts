// The strip asks the core to keep it shown while the user is busy with it,
// and lets go once nothing holds it.
import { useEffect, useRef } from "react";
import { browserClient } from "../../platform/native/browserClient";

export function useStripHold(held: boolean): void {
  const sent = useRef(false);
  const heldNow = useRef(held);
  heldNow.current = held;
  useEffect(() => {
    if (held === sent.current) return;
    sent.current = held;
    send(held);
  }, [held]);
  // The core lets go of every hold when it hides the browser: shown again, a
  // strip still held (the pointer resting on it) says so afresh.
  useEffect(() => {
    const shown = () => {
      if (document.visibilityState === "visible" && heldNow.current) send(true);
    };
    document.addEventListener("visibilitychange", shown);
    return () => document.removeEventListener("visibilitychange", shown);
  }, []);
}

function send(hold: boolean): void {
  browserClient.holdControls(hold).catch((error: unknown) => console.error("Browser controls hold:", error));
}
