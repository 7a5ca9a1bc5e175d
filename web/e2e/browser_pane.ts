// Where the Browser mode's pane lies in the interface: the page view is laid
// over it, so clicks meant for the web page go to places read from it.
import type { AppSession } from "./app_session";
import { stillBox, type PageBox } from "./real_input";

const PANE = ".editor-mode-pane--browser .browser-view-page";

/** The pane's box once it is laid out and holds still: read earlier, a place in it may have moved by the click. */
export function browserPane(session: AppSession): Promise<PageBox> {
  return stillBox(session, PANE, { ready: (box) => box.width > 200 && box.height > 150, ms: 30_000 });
}
