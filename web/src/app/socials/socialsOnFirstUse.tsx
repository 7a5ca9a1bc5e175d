// The Socials composer, its workspace and its sync load when the composer is
// first shown, or as soon as the saved state has Socials on: its posts then
// sync in the background from the start, as they always have. A load that
// fails is said where the composer would be, with a way to try again.
import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { createStateCell, type StateCell } from "../../stores/activation/stateCell";
import { lazyWithPreload, type PreloadableComponent } from "../../ui";
import { LoadFailed, LoadFailureBoundary } from "../loadFailure";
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

/** Shows the failed load where the composer is shown, for as long as it stands in the session's place. */
function FailedInSlot({ shown, retry, reload }: { shown: StateCell<ReactNode>; retry(): void; reload(): Promise<unknown> }) {
  useLayoutEffect(() => {
    const again = () => {
      reload().catch(() => undefined);
      retry();
    };
    shown.update(() => <LoadFailed what="Socials" retry={again} className="socials-loading" />);
    return () => shown.update(() => null);
  }, [shown, retry, reload]);
  return null;
}

export interface SocialsOnFirstUse {
  /** The session with its workspace, once loaded; the frame mounts it once, with its overlays. */
  host: ReactNode;
  /** The composer, for each place the frame shows it. */
  panel: ReactNode;
}

/** `on`: Socials posting is on in the saved state. Once the session is there it stays. `Host` is the session as it loads. */
export function useSocialsOnFirstUse(props: SocialsAreaProps, on: boolean, Host: PreloadableComponent<SocialsHostProps> = SocialsAreaHost): SocialsOnFirstUse {
  const [shown] = useState(() => createStateCell<ReactNode>(null));
  const [wanted, setWanted] = useState(false);
  if (on && !wanted) setWanted(true);
  const ask = useCallback(() => setWanted(true), []);
  const panel = useMemo(() => <ComposerSlot shown={shown} onShown={ask} />, [shown, ask]);
  const host = wanted ? (
    <LoadFailureBoundary fallback={(retry) => <FailedInSlot shown={shown} retry={retry} reload={Host.retry} />}>
      <Suspense fallback={null}>
        <Host shown={shown} {...props} />
      </Suspense>
    </LoadFailureBoundary>
  ) : null;
  return { host, panel };
}
