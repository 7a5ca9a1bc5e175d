// The frame's side of the control strip: whenever the strip says it is ready,
// and whenever the theme, the accent, the open document's websites or the
// shortcuts change once the browser has been shown, it tells the strip.
import { useEffect, useRef, useState } from "react";
import type { Resource } from "../model/documents/types";
import { isLookupResource, normalizeWebAddress } from "../model/resources";
import { BROWSER_EVENTS, browserClient, type ControlsContext } from "../platform/native/browserClient";
import { shortcutBindings } from "../stores/shortcuts";

/** The open document's website addresses, normalised and unique; none without a document. */
export function savedWebsiteUrls(resources: readonly Resource[] | undefined): string[] | undefined {
  if (!resources) return undefined;
  const urls = resources
    .filter((resource) => isLookupResource(resource) && resource.type === "website")
    .map((resource) => normalizeWebAddress(resource.url))
    .filter((url): url is string => url !== null);
  return [...new Set(urls)];
}

function browserKeys(): ControlsContext["keys"] {
  return shortcutBindings
    .browserKeymap()
    .filter((entry) => !entry.local)
    .map(({ combo, action }) => ({ combo, action }));
}

export function useBrowserControlsContext(input: { shown: boolean; theme: string; accent: string; savedUrls: string[] | undefined }): void {
  const [bindings, setBindings] = useState(0);
  useEffect(() => shortcutBindings.subscribe(() => setBindings((n) => n + 1)), []);
  const everShown = useRef(false);
  if (input.shown) everShown.current = true;

  const context = useRef<ControlsContext>(null!);
  context.current = {
    theme: input.theme,
    accent: input.accent,
    ...(input.savedUrls ? { savedUrls: input.savedUrls } : {}),
    reloadShortcut: shortcutBindings.displayBinding("browser.reload"),
    keys: browserKeys(),
  };
  const send = () =>
    browserClient.sendToControls(BROWSER_EVENTS.controlsContext, context.current).catch((error: unknown) => console.error("Browser controls context:", error));

  useEffect(() => {
    if (!browserClient.available()) return;
    let stop: (() => void) | null = null;
    let ended = false;
    browserClient.listen(BROWSER_EVENTS.controlsReady, send).then(
      (stopping) => (ended ? stopping() : (stop = stopping)),
      (error: unknown) => console.error("Browser controls context:", error),
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, []);

  const savedKey = input.savedUrls?.join("\n") ?? null;
  useEffect(() => {
    if (everShown.current && browserClient.available()) void send();
  }, [input.theme, input.accent, savedKey, bindings, input.shown]);
}
