// The walkthrough player and mock rules as the application uses them: the
// definition is checked before a player is made from it.
import { parseCanvasDefinition } from "./definition";
import { walkthroughRuntime, type Narrator } from "./walkthroughRuntime";

export type { NarrationOptions, Narrator, PlayerSnapshot, PlayerStatus } from "./walkthroughRuntime";

const runtime = walkthroughRuntime();
export const { applyMockAction, isNodeVisible, conditionHolds, cueDuration, cueTimes } = runtime;

export class WalkthroughPlayer extends runtime.WalkthroughPlayer {
  constructor(definition: unknown, ownerKey: string, narrator?: Narrator | null) {
    super(parseCanvasDefinition(definition), ownerKey, narrator);
  }
}

export interface CanvasTarget {
  id: string;
  kind: string;
  accessibleName: string;
  visible: boolean;
  selected?: boolean;
  actionId?: string;
}

/** What automation tools read of a player: where it is and every node of the scene. */
export function canvasInspection(player: Pick<WalkthroughPlayer, "definition" | "step" | "scene" | "getSnapshot">) {
  const snapshot = player.getSnapshot();
  const scene = player.scene;
  const state = snapshot.state;
  const targets: CanvasTarget[] = scene.nodes.map((node) => ({
    id: node.id,
    kind: node.kind,
    accessibleName: node.label,
    visible: isNodeVisible(scene, state, node.id),
    ...(node.selectedWhen === undefined ? {} : { selected: conditionHolds(state, node.selectedWhen) }),
    ...(node.actionId === undefined ? {} : { actionId: node.actionId }),
  }));
  return {
    canvasId: player.definition.id,
    sceneId: scene.id,
    stepId: player.step.id,
    stepIndex: snapshot.stepIndex,
    status: snapshot.status,
    state: { ...state },
    caption: player.step.narration,
    error: snapshot.error,
    targets,
  };
}
