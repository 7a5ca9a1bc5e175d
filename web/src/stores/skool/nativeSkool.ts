// The page's one Skool connection store and poster, over the core's commands.
import { skoolTransport } from "../../platform/native/skoolClient";
import { SkoolConnectionStore } from "./connectionStore";
import { SkoolPoster } from "./skoolPoster";

let store: SkoolConnectionStore | undefined;
let poster: SkoolPoster | undefined;

export function skoolConnectionStore(): SkoolConnectionStore {
  store ??= new SkoolConnectionStore(skoolTransport);
  return store;
}

export function skoolPoster(): SkoolPoster {
  poster ??= new SkoolPoster(skoolTransport);
  return poster;
}
