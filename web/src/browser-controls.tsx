import { BrowserControlsStrip } from "./browser/BrowserControlsStrip";
import { cancelContextMenu, mountPage } from "./combo/page";
import "./browser-controls.css";

cancelContextMenu();
mountPage(<BrowserControlsStrip />);
