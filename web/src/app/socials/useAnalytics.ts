// The workspace's analytics while it is open: a kept answer shown at once,
// else (or on refresh) a load whose answer is shown only if no newer load
// started for the view and the Socials state was not reset meanwhile.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ZernioAnalytics } from "../../model/socials/analytics";
import type { PostsRange, SocialsAnalyticsLoader, SocialsGeneration } from "../../stores/socials";

export interface AnalyticsView {
  result: ZernioAnalytics | null;
  loading: boolean;
  error: string | null;
  loadedAt: number | null;
  refresh(): void;
}

interface Shown {
  result: ZernioAnalytics | null;
  loading: boolean;
  error: string | null;
  loadedAt: number | null;
}

const NOTHING: Shown = { result: null, loading: false, error: null, loadedAt: null };

export function useAnalytics(loader: SocialsAnalyticsLoader, generation: SocialsGeneration, open: boolean, range: PostsRange, profileId: string | null): AnalyticsView {
  const [shown, setShown] = useState<Shown>(NOTHING);
  const latest = useRef(0);
  const start = useCallback(
    (fresh: boolean) => {
      const mine = ++latest.current;
      const kept = fresh ? null : loader.cached(range, profileId);
      if (kept) return setShown({ result: kept.result, loading: false, error: null, loadedAt: kept.loadedAt });
      setShown((now) => ({ ...now, loading: true, error: null }));
      loader.load(range, profileId).then(
        (load) => {
          if (mine === latest.current && load) setShown({ result: load.result, loading: false, error: null, loadedAt: load.loadedAt });
        },
        (error: unknown) => {
          if (mine === latest.current) setShown((now) => ({ ...now, loading: false, error: error instanceof Error && error.message !== "" ? error.message : "Zernio request failed" }));
        },
      );
    },
    [loader, range.from, range.to, profileId],
  );
  useEffect(() => {
    if (!open) return;
    start(false);
    // Closing the view drops what a running load brings back.
    return () => void (latest.current += 1);
  }, [open, start]);
  useEffect(
    () =>
      generation.subscribe(() => {
        latest.current += 1;
        loader.reset();
        setShown(NOTHING);
      }),
    [generation, loader],
  );
  return { ...shown, refresh: () => start(true) };
}
