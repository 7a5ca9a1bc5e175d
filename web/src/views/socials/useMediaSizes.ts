// The byte sizes of a post's local media, for the size checks the composer
// shows before anything is sent. Measured a few at a time, once per set of
// files; an answer for a set no longer shown is dropped.
import { useEffect, useState } from "react";
import type { MediaChoice } from "../../model/socials/media";

/** At most this many files are measured at once. */
export const MEASURED_AT_ONCE = 4;

/** Runs `work` on every item, never more than `limit` at a time. */
export async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]!);
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

/** Sizes by Resource id; a file that cannot be measured stays unknown, and sending measures it again and says why. */
export function useMediaSizes(media: MediaChoice, measure: ((path: string) => Promise<number>) | undefined): ReadonlyMap<string, number> | undefined {
  const local = [media.video, media.thumbnail, ...media.images].filter((c) => c !== undefined && c.origin === "local").map((c) => c!.resource);
  const key = JSON.stringify(local.map((r) => [r.id, r.url]));
  const [sizes, setSizes] = useState<{ key: string; sizes: Map<string, number> } | null>(null);
  useEffect(() => {
    if (!measure || local.length === 0) return;
    let current = true;
    const found = new Map<string, number>();
    void eachLimited(local, MEASURED_AT_ONCE, async (resource) => {
      try {
        found.set(resource.id, await measure(resource.url));
      } catch {
        return;
      }
      if (current) setSizes({ key, sizes: new Map(found) });
    });
    return () => {
      current = false;
    };
    // The set of files is the key; the candidates are rebuilt on every render.
  }, [key, measure]);
  return sizes?.key === key ? sizes.sizes : undefined;
}
