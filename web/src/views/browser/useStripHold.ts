// The strip asks the core to keep it shown while the user is busy with it,
// and lets go once nothing holds it.
import { useEffect, useRef } from "react";
import { browserClient } from "../../platform/native/browserClient";

export function useStripHold(held: boolean): void {
  const sent = useRef(false);
  useEffect(() => {
    if (held === sent.current) return;
    sent.current = held;
    browserClient.holdControls(held).catch((error: unknown) => console.error("Browser controls hold:", error));
  }, [held]);
}
