// The Socials composer, its workspace and its sync load when the composer is
// first shown, or as soon as the saved state has Socials on: its posts then
// sync in the background from the start, as they always have.
import { Suspense, useCallback, useEffect, useMemo, useState, useSyncExternalStore, type ComponentType, type ReactNode } from "react";
import { createStateCell, type StateCell } from "../../stores/activation/stateCell";
import { lazyWithPreload } from "../../ui";
import type { SocialsAreaProps } from "./SocialsArea";

export type SocialsHostProps = SocialsAreaProps & { shown: StateCell<ReactNode> };
const SocialsAreaHost = lazyWithPreload<SocialsHostProps>(() => import("./SocialsArea").then((module) => ({ default: module.SocialsAreaHost })));

export const SOCIALS_LOADING = "Loading Socials…";

/** Where the frame shows the composer: the tab or the popover asks for it, and it shows once it has loaded. */
function ComposerSlot({ shown, onShown }: { shown: StateCell<ReactNode>; onShown(): void }) {
  const panel = useSyncExternalStore(shown.subscribe, shown.get);
  useEffect(onShown, [onShown]);
  return panel ?? <p className="socials-loading" role="status">{SOCIALS_LOADING}</p>;
}

export interface SocialsOnFirstUse {
  /** The session with its workspace, once loaded; the frame mounts it once, with its overlays. */
  host: ReactNode;
  /** The composer, for each place the frame shows it. */
  panel: ReactNode;
}

/** `on`: Socials posting is on in the saved state. Once the session is there it stays. `Host` is the session as it loads. */
export function useSocialsOnFirstUse(props: SocialsAreaProps, on: boolean, Host: ComponentType<SocialsHostProps> = SocialsAreaHost): SocialsOnFirstUse {
  const [shown] = useState(() => createStateCell<ReactNode>(null));
  const [wanted, setWanted] = useState(false);
  if (on && !wanted) setWanted(true);
  const ask = useCallback(() => setWanted(true), []);
  const panel = useMemo(() => <ComposerSlot shown={shown} onShown={ask} />, [shown, ask]);
  const host = wanted ? (
    <Suspense fallback={null}>
      <Host shown={shown} {...props} />
    </Suspense>
  ) : null;
  return { host, panel };
}
