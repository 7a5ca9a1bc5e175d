// The application icon cache file: app path → PNG data URL, newest last, bounded.
import { nativeClient } from "../../platform/native/nativeClient";
import { appConfigDir } from "../../platform/shell";
import { isMissingError } from "../../model/resources/errors";
import { joinPath } from "../../platform/paths";

export const ICON_CACHE_FILE = "icon-cache.json";
export const ICON_CACHE_MAX_ENTRIES = 256;
export const ICON_CACHE_MAX_BYTES = 8_388_608;
const MAX_URL_BYTES = 1_048_576;
const MAX_PATH_LENGTH = 16_384;
const PNG_PREFIX = "data:image/png;base64,";

const utf8Length = (text: string) => new TextEncoder().encode(text).length;
// Characters, not UTF-16 units: a path of emoji counts each one once.
const characterCount = (text: string) => [...text].length;

export function isValidIconEntry(appPath: unknown, dataUrl: unknown): dataUrl is string {
  if (typeof appPath !== "string" || appPath === "" || characterCount(appPath) > MAX_PATH_LENGTH) return false;
  if (typeof dataUrl !== "string" || !dataUrl.startsWith(PNG_PREFIX) || dataUrl.length > MAX_URL_BYTES) return false;
  const base64 = dataUrl.slice(PNG_PREFIX.length);
  // Only ASCII passes this check, so the length in characters is the length in bytes.
  return base64.startsWith("iVBORw0KGgo") && base64.length % 4 === 0 && /^[A-Za-z0-9+/]*={0,2}$/.test(base64);
}

// A valid value is ASCII that JSON needs no escapes for: its quotes add two bytes.
const entryBytes = (key: string, value: string) => utf8Length(JSON.stringify(key)) + 1 + value.length + 2;

/** Drops the oldest entries until the count and the serialised size fit. */
function applyLimits(entries: Map<string, string>): void {
  let bytes = 2;
  for (const [key, value] of entries) bytes += entryBytes(key, value);
  bytes += Math.max(0, entries.size - 1);
  for (const [key, value] of entries) {
    if (entries.size <= ICON_CACHE_MAX_ENTRIES && bytes <= ICON_CACHE_MAX_BYTES) break;
    entries.delete(key);
    bytes -= entryBytes(key, value) + (entries.size > 0 ? 1 : 0);
  }
}

export interface IconCacheStorage {
  configDir(): Promise<string>;
  read(path: string): Promise<string>;
  write(path: string, text: string): Promise<unknown>;
}

const nativeStorage: IconCacheStorage = {
  configDir: appConfigDir,
  read: (path) => nativeClient.readTextFile(path),
  write: (path, text) => nativeClient.writeTextFile(path, text),
};

export class IconCache {
  #entries = new Map<string, string>();
  #path: string | null = null;
  #loading: Promise<void> | null = null;
  #version = 0;
  #written = 0;
  #writer: Promise<void> | null = null;

  constructor(private readonly storage: IconCacheStorage = nativeStorage) {}

  /** Loads the file once; every failure leaves a usable (possibly empty) cache. */
  load(): Promise<void> {
    this.#loading ??= this.#load();
    return this.#loading;
  }

  async #load(): Promise<void> {
    let path: string;
    try {
      path = joinPath(await this.storage.configDir(), ICON_CACHE_FILE);
    } catch (error) {
      console.warn("Icon cache init failed; continuing without it:", error);
      return;
    }
    let text: string;
    try {
      text = await this.storage.read(path);
    } catch (error) {
      if (isMissingError(error)) {
        this.#path = path;
      } else {
        console.warn("Icon cache could not be loaded; continuing without it:", error);
      }
      return;
    }
    this.#path = path;
    try {
      const root: unknown = JSON.parse(text);
      if (typeof root !== "object" || root === null || Array.isArray(root)) throw new Error("Icon cache root must be an object");
      for (const [key, value] of Object.entries(root)) if (isValidIconEntry(key, value)) this.#entries.set(key, value);
      applyLimits(this.#entries);
    } catch (error) {
      console.warn("Icon cache was corrupt; continuing without it:", error);
      this.#entries.clear();
    }
  }

  cachedIcon(appPath: string): string | undefined {
    return this.#entries.get(appPath);
  }

  /** Stores an icon as the newest entry and resolves once a write holding it has finished. */
  async storeIcon(appPath: string, dataUrl: string): Promise<void> {
    await this.load();
    if (!isValidIconEntry(appPath, dataUrl)) throw new Error("Application icon cache entry is invalid or too large");
    if (this.#path === null) throw new Error("Icon cache storage is unavailable");
    this.#entries.delete(appPath);
    this.#entries.set(appPath, dataUrl);
    applyLimits(this.#entries);
    this.#version++;
    return this.#write();
  }

  /** Resolves once the file holds every icon stored so far (one still waiting for the load included). */
  async flush(): Promise<void> {
    await this.#loading;
    return this.#write();
  }

  // One write in flight; it repeats until the file holds the latest change.
  #write(): Promise<void> {
    this.#writer ??= (async () => {
      try {
        while (this.#written < this.#version) {
          const version = this.#version;
          await this.storage.write(this.#path!, JSON.stringify(Object.fromEntries(this.#entries)));
          this.#written = version;
        }
      } finally {
        this.#writer = null;
      }
    })();
    return this.#writer;
  }
}

export const iconCache = new IconCache();
