import { BrowserControlsStrip } from "./views/browser/BrowserControlsStrip";
import { cancelContextMenu } from "./app/contextMenu";
import { mountPage } from "./app/page";
import "./browser-controls.css";

cancelContextMenu();
mountPage(<BrowserControlsStrip />);
