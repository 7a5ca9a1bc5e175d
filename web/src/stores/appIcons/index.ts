// Application icons for resource tiles, cached in the configuration folder.
export { IconCache, iconCache, isValidIconEntry, ICON_CACHE_FILE, ICON_CACHE_MAX_BYTES, ICON_CACHE_MAX_ENTRIES, type IconCacheStorage } from "./iconCache";
export { appIconLoader, loadAppIcon, type IconRequest } from "./appIcons";
