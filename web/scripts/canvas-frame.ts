// The Canvas preview frame's controller, made once at build time: written
// into the bundle as a script asset of its own, since the shell allows every
// script asset in the page policy by hash and a preview frame keeps the
// page's policy; and handed to the page as this very text, which it puts
// into each frame that needs it.
import type { Plugin } from "vite";
import { frameControllerScript } from "../src/model/canvas/frameControllers";

export const FRAME_CONTROLLER_FILE = "canvas-frame.js";
const MODULE = "virtual:canvas-frame-controller";
const RESOLVED = `\0${MODULE}`;

export function canvasFrameController(): Plugin {
  const text = frameControllerScript();
  return {
    name: "velmar-canvas-frame-controller",
    resolveId: (id) => (id === MODULE ? RESOLVED : null),
    load: (id) => (id === RESOLVED ? `export default ${JSON.stringify(text)};` : null),
    generateBundle() {
      this.emitFile({ type: "asset", fileName: FRAME_CONTROLLER_FILE, source: text });
    },
  };
}
