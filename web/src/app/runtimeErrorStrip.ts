// Failures that escape every handler are shown in a strip across the top of
// the window, so a broken page says why instead of going blank.
export const ERROR_STRIP_ID = "__err__";
export const ERROR_STRIP_BODY_ID = "__err_body__";

function strip(doc: Document): HTMLElement {
  const existing = doc.getElementById(ERROR_STRIP_BODY_ID);
  if (existing) return existing;
  const container = doc.createElement("div");
  container.id = ERROR_STRIP_ID;
  Object.assign(container.style, {
    position: "fixed", top: "0", left: "0", right: "0", zIndex: "99999", background: "#300", color: "#fff",
    font: "12px monospace", maxHeight: "60vh", overflow: "auto",
  });
  const header = doc.createElement("div");
  header.textContent = "Runtime error";
  const dismiss = doc.createElement("button");
  dismiss.type = "button";
  dismiss.textContent = "Dismiss";
  dismiss.addEventListener("click", () => container.remove());
  header.append(" ", dismiss);
  const body = doc.createElement("pre");
  body.id = ERROR_STRIP_BODY_ID;
  container.append(header, body);
  doc.body.append(container);
  return body;
}

export function reportRuntimeError(text: string, doc: Document = document): void {
  const body = strip(doc);
  body.textContent = `${body.textContent ?? ""}${text}\n\n`;
}

function describe(prefix: string, value: unknown): string {
  const message = value instanceof Error ? value.message : String(value);
  const stack = value instanceof Error ? (value.stack ?? "") : "";
  return `${prefix}${message}\n${stack}`;
}

export const renderThrewReport = (error: unknown) => describe("RENDER THREW: ", error);

/**
 * The browser reports, as an error event, that it put off some size
 * notifications to the next frame; nothing failed, so nothing is shown.
 */
export const isResizeObserverNotice = (message: string) => /^ResizeObserver loop (completed with undelivered notifications|limit exceeded)/.test(message);

/** Installs the window's error and unhandled-rejection reporters; returns their removal. */
export function installRuntimeErrorReporting(win: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    if (isResizeObserverNotice(event.message)) return;
    reportRuntimeError(`ERROR: ${event.message}\n${event.error instanceof Error ? (event.error.stack ?? "") : ""}`, win.document);
  };
  const onRejection = (event: PromiseRejectionEvent) => reportRuntimeError(describe("UNHANDLED: ", event.reason), win.document);
  win.addEventListener("error", onError);
  win.addEventListener("unhandledrejection", onRejection);
  return () => {
    win.removeEventListener("error", onError);
    win.removeEventListener("unhandledrejection", onRejection);
  };
}
