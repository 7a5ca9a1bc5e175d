// Application icons for resource tiles: from the cache, else asked of the native side one at a time.
import { nativeClient } from "../../platform/native";
import { iconCache, type IconCache } from "./iconCache";

export type IconRequest = (appPath: string) => Promise<unknown>;

const requestNative: IconRequest = (path) => nativeClient.invoke("get_app_icon", { path });

export function appIconLoader(cache: IconCache = iconCache, request: IconRequest = requestNative) {
  let chain: Promise<unknown> = Promise.resolve();
  const pending = new Map<string, Promise<string | null>>();

  const fetchIcon = async (appPath: string): Promise<string | null> => {
    await cache.load();
    const cached = cache.cachedIcon(appPath);
    if (cached) return cached;
    let dataUrl: unknown;
    try {
      dataUrl = await request(appPath);
      if (typeof dataUrl !== "string" || !dataUrl.startsWith("data:image/")) throw new Error("The icon answer was not an image data URL");
    } catch (error) {
      console.warn("get_app_icon failed:", error);
      return null;
    }
    cache.storeIcon(appPath, dataUrl).catch((error) => console.warn("Application icon could not be cached:", error));
    return dataUrl;
  };

  /** The icon's data URL, or null when none can be had (the generic icon stays). */
  return (appPath: string): Promise<string | null> => {
    const known = pending.get(appPath);
    if (known) return known;
    const result = chain.then(() => fetchIcon(appPath));
    chain = result.catch(() => undefined);
    pending.set(appPath, result);
    void result.finally(() => pending.delete(appPath));
    return result;
  };
}

export const loadAppIcon = appIconLoader();
