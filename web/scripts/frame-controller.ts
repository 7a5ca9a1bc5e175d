import type { Plugin } from "vite";
import { FRAME_CONTROLLER_PATH, frameControllerScript } from "../src/model/canvas/frameControllers";

// Writes the preview frame's controller into the bundle under its fixed
// name: the frame loads it as a classic script, so it has to stand alone,
// which its text (built from the controllers' own source) does.
export function frameControllerAsset(): Plugin {
  return {
    name: "velmar-frame-controller",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: FRAME_CONTROLLER_PATH.slice(1), source: frameControllerScript() });
    },
  };
}
