import { BrowserControlsStrip } from "./views/browser/BrowserControlsStrip";
import { cancelContextMenu, mountPage } from "./app/page";
import "./browser-controls.css";

cancelContextMenu();
mountPage(<BrowserControlsStrip />);
