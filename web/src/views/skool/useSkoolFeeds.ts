// What the Skool section reads as the user moves: the chosen community's
// categories and the channel's recent uploads. Each read is numbered; an
// answer for a community or channel no longer shown is dropped.
import { useEffect, useRef, useState } from "react";
import type { SkoolTransport, YouTubeVideo } from "../../platform/native/skoolClient";
import { communityCategories, type SkoolCategory } from "../../stores/skool";

export interface Feed<T> {
  loading: boolean;
  items: readonly T[];
  error: string | null;
}

const IDLE: Feed<never> = { loading: false, items: [], error: null };
const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message.trim() !== "" ? error.message : fallback);

function useFeed<T>(key: string | null, read: (key: string) => Promise<T[]>, fallback: string, prefix: string): Feed<T> {
  const [feed, setFeed] = useState<Feed<T>>(IDLE);
  const sequence = useRef(0);
  useEffect(() => {
    const mine = ++sequence.current;
    if (key === null) {
      setFeed(IDLE);
      return;
    }
    setFeed({ loading: true, items: [], error: null });
    read(key).then(
      (items) => mine === sequence.current && setFeed({ loading: false, items, error: null }),
      (error: unknown) => {
        if (mine !== sequence.current) return;
        console.error(prefix, error);
        setFeed({ loading: false, items: [], error: messageOf(error, fallback) });
      },
    );
    // The reader is a stable service; only the key starts a new read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return feed;
}

export function useSkoolCategories(transport: Pick<SkoolTransport, "request">, communityId: string | null): Feed<SkoolCategory> {
  return useFeed(communityId, (id) => communityCategories(transport, id), "Skool request failed", "Skool categories:");
}

export function useChannelVideos(transport: Pick<SkoolTransport, "youtubeVideos">, channel: string | null): Feed<YouTubeVideo> {
  return useFeed(channel, (address) => transport.youtubeVideos(address), "Read YouTube channel failed", "YouTube channel:");
}
