// Whether the native device-verification sheet is open over the window: the
// browser stays hidden meanwhile, and whenever the answer is in doubt.
import { useEffect, useState } from "react";
import { browserClient } from "../../platform/native/browserClient";

export const VERIFICATION_DIALOG_EVENT = "chat://verification-dialog-state";

export function useVerificationSheetOpen(): boolean {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!browserClient.available()) return;
    let ended = false;
    let running = false;
    let again = false;
    let asked = 0;
    const query = () => {
      if (running) {
        again = true;
        return;
      }
      running = true;
      const mine = ++asked;
      browserClient
        .verificationSheetOpen()
        .catch(() => true)
        .then((answer) => {
          if (!ended && mine === asked) setOpen(answer);
          running = false;
          if (again && !ended) {
            again = false;
            query();
          }
        });
    };
    let stop: (() => void) | null = null;
    browserClient.listen(VERIFICATION_DIALOG_EVENT, query).then(
      (stopping) => (ended ? stopping() : (stop = stopping)),
      (error: unknown) => {
        console.error("Browser: couldn't follow the verification sheet.", error);
        if (!ended) setOpen(true);
      },
    );
    query();
    return () => {
      ended = true;
      stop?.();
    };
  }, []);
  return open;
}
