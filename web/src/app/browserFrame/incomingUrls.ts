// Addresses handed to the app as the desktop's web browser: the core queues
// them (also those of the first launch, before the page listened), and the
// frame takes them once listening and on every announcement, opening the newest.
import { subscribeEvents, type Listen } from "../nativeEvents/subscription";

export const INCOMING_URL_EVENT = "browser://incoming-url";

export interface IncomingUrlsDeps {
  takeIncomingUrls(): Promise<string[]>;
  open(url: string): void;
  listen?: Listen;
  log?(message: string, error: unknown): void;
}

export function startIncomingUrls(deps: IncomingUrlsDeps): () => void {
  const log = deps.log ?? console.error;
  let ended = false;
  const take = () => {
    deps.takeIncomingUrls().then(
      (urls) => {
        const newest = urls.at(-1);
        if (!ended && newest !== undefined) deps.open(newest);
      },
      (error: unknown) => log("Failed to open a link sent to Velmar:", error),
    );
  };
  const stop = subscribeEvents(
    [{ event: INCOMING_URL_EVENT, handler: take, onRegistered: () => !ended && take() }],
    deps.listen,
    log,
  );
  return () => {
    ended = true;
    stop();
  };
}
