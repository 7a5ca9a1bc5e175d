// Notices that must survive the page reload after a layout change (but not a
// restart) wait in session storage and are shown once after the next load.
export const RELOAD_NOTICE_KEY = "velmar-project-layout-reload-notice";
export const BODY_LINK_WARNING_KEY = "velmar-project-layout-body-link-warning";
const RELOAD_NOTICE_MAX = 800;

export function storeReloadNotice(text: string, storage: Storage = sessionStorage): void {
  try {
    storage.setItem(RELOAD_NOTICE_KEY, text.slice(0, RELOAD_NOTICE_MAX));
  } catch (error) {
    console.error("Could not keep the reload notice:", error);
  }
}

export function storeBodyLinkWarning(count: number, storage: Storage = sessionStorage): void {
  if (!(count > 0)) return;
  try {
    storage.setItem(BODY_LINK_WARNING_KEY, String(Math.floor(count)));
  } catch (error) {
    console.error("Could not keep the link warning:", error);
  }
}

export function bodyLinkWarningText(count: number): string {
  return count === 1
    ? "One link typed directly in a note still points to the old folder."
    : `${count} links typed directly in notes still point to old folders.`;
}

/** Reads and deletes both notices; the one toast text they make, or null. */
export function takeSessionNotices(storage: Storage = sessionStorage): string | null {
  let notice: string | null = null;
  let count = 0;
  try {
    notice = storage.getItem(RELOAD_NOTICE_KEY);
    const raw = Number(storage.getItem(BODY_LINK_WARNING_KEY));
    count = Number.isSafeInteger(raw) && raw > 0 ? raw : 0;
    storage.removeItem(RELOAD_NOTICE_KEY);
    storage.removeItem(BODY_LINK_WARNING_KEY);
  } catch (error) {
    console.error("Could not read the session notices:", error);
  }
  const parts = [notice?.trim() ? notice.trim() : null, count > 0 ? bodyLinkWarningText(count) : null].filter((p): p is string => p !== null);
  return parts.length > 0 ? parts.join(" ") : null;
}
