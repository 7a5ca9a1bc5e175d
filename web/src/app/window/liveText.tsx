// The one part of a view that follows a text as it is typed.
import { useSyncExternalStore, type ReactNode } from "react";
import type { TextSource } from "./textStats";

/** Renders `children` with the source's text, again on each change of it, without re-rendering the component around it. */
export function LiveText({ source, children }: { source: TextSource; children: (text: string) => ReactNode }) {
  const text = useSyncExternalStore(source.subscribe, source.read);
  return <>{children(text)}</>;
}
