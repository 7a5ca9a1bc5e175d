// The Browser pane: the browser host, active while the pane is visible and
// frozen while something of the page lies over it.
import { BrowserHost, type BrowserRequest } from "../views/browser";
import { useBrowserCovered } from "./window/useBrowserCovered";

export interface BrowserPaneProps {
  active: boolean;
  /** Something the frame knows of lies over the pane (the quick links' dial or menu). */
  frozen: boolean;
  controlsAtTop: boolean;
  request: BrowserRequest | null;
  onError: (message: string) => void;
}

export function BrowserPane(props: BrowserPaneProps) {
  const covered = useBrowserCovered(props.active);
  return <BrowserHost active={props.active} frozen={covered || props.frozen} request={props.request} onError={props.onError} controlsAtTop={props.controlsAtTop} />;
}
