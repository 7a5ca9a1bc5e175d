// Keeps the bubble's feed current: 200 ms after its inputs last changed the
// new feed is sent; a feed equal to the one sent last is not sent again.
export const BUBBLE_FEED_DELAY_MS = 200;

export interface BubbleFeedSenderDeps {
  /** The feed as the workspace now stands, as JSON text. */
  feed(): string;
  /** Calls the listener whenever an input of the feed may have changed. */
  subscribe(listener: () => void): () => void;
  send(feed: string): Promise<unknown>;
}

/** Sends the first feed after the delay and every changed one after it; the returned function stops. */
export function startBubbleFeed(deps: BubbleFeedSenderDeps): () => void {
  let sent: string | null = null;
  let pending: string | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const changed = () => {
    const feed = deps.feed();
    if (feed === (pending ?? sent)) return;
    pending = feed;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      const text = pending;
      pending = null;
      if (text === null || text === sent) return;
      sent = text;
      // Without a bubble the page carries on as before.
      deps.send(text).catch(() => undefined);
    }, BUBBLE_FEED_DELAY_MS);
  };
  const stop = deps.subscribe(changed);
  changed();
  return () => {
    stop();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
