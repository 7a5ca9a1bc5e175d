// The records of a structured Canvas: scenes of mock nodes over a small
// state, and the steps a walkthrough plays against it.

export type StateValue = string | number | boolean;
export type CanvasState = Record<string, StateValue>;

export interface Condition {
  key: string;
  equals: StateValue;
}

export type NodeKind = "stack" | "panel" | "text" | "button" | "input" | "image" | "gallery" | "draggable" | "dropzone" | "diagram";

export interface GalleryItem {
  id: string;
  imageId: string;
  title: string;
  caption?: string;
}

export interface CanvasGraph {
  nodes: { id: string; label: string; x: number; y: number }[];
  edges: { id: string; from: string; to: string; label?: string }[];
}

export interface CanvasNode {
  id: string;
  parentId?: string;
  kind: NodeKind;
  label: string;
  text?: string;
  direction?: "row" | "column";
  tone?: "default" | "accent" | "muted";
  visibleWhen?: Condition;
  selectedWhen?: Condition;
  actionId?: string;
  stateKey?: string;
  imageId?: string;
  items?: GalleryItem[];
  accepts?: string[];
  dropActionId?: string;
  graph?: CanvasGraph;
}

export interface SceneAction {
  id: string;
  key: string;
  value: StateValue;
}

export interface CanvasScene {
  id: string;
  title: string;
  initialState: CanvasState;
  nodes: CanvasNode[];
  actions: SceneAction[];
}

export type CanvasCue =
  | { type: "cursorMove"; targetId: string; durationMs: number; atMs?: number }
  | { type: "activate"; targetId: string; atMs?: number }
  | { type: "drag"; targetId: string; sourceId: string; atMs?: number }
  | { type: "input"; targetId: string; value: string; atMs?: number };

export interface SpeechCue {
  start: number;
  length: number;
  targetId: string;
}

export interface CanvasStep {
  id: string;
  sceneId: string;
  narration: string;
  highlight: string[];
  cues: CanvasCue[];
  mode: "demonstrate" | "try";
  completeWhen?: Condition;
  branches?: { when: Condition; stepId: string }[];
  speechCues?: SpeechCue[];
}

export interface CanvasRecordingMap {
  audioId: string;
  sections: { stepId: string; sectionIndex: number }[];
}

export interface CanvasDefinition {
  version: 1;
  id: string;
  presentation?: "walkthrough" | "collection";
  title: string;
  recording?: CanvasRecordingMap;
  scenes: CanvasScene[];
  steps: CanvasStep[];
}

/** A mock action: a cue, or what a user does to the mock. */
export type MockAction =
  | { type: "activate"; targetId: string }
  | { type: "input"; targetId: string; value: string }
  | { type: "drag"; targetId: string; sourceId: string }
  | { type: "cursorMove"; targetId: string };
