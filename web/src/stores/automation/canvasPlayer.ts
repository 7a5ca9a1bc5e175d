// The walkthrough player the Canvas tools drive: the application's own
// player behind the narrow interface the tools use.
import { WalkthroughPlayer as CanvasPlayer, canvasInspection } from "../../model/canvas/player";
import type { WalkthroughPlayer } from "./service";

export function createWalkthroughPlayer(definition: unknown, ownerKey: string): WalkthroughPlayer {
  const player = new CanvasPlayer(definition, ownerKey);
  return {
    moveTo: (stepIndex) => player.seek(stepIndex),
    activate: (targetId) => player.activate(targetId),
    // A value that is not text reaches the player as it is, which refuses it as an edit of the target.
    input: (targetId, value) => player.input(targetId, value as string),
    drag: (sourceId, targetId) => player.drop(sourceId, targetId),
    get state() {
      return player.getSnapshot().state;
    },
    get error() {
      return player.getSnapshot().error;
    },
    inspection: () => canvasInspection(player),
    dispose: () => player.dispose(),
  };
}
