// Small design records and structured definitions for the Canvas tests.
import type { DesignRecord } from "../../../src/model/canvas";

export const DESIGN_ID = "11111111-1111-4111-8111-111111111111";
export const IMAGE_A = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
export const IMAGE_B = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
export const AUDIO_ID = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
export const AT = "2026-01-02T00:00:00.000Z";

export const htmlDesign = (over: Partial<DesignRecord> = {}): DesignRecord => ({
  version: 1, id: DESIGN_ID, title: "Poster", html: `<img src="velmar-image:${IMAGE_A}">`, css: "img{width:1px}", sourcePaths: ["/lib/notes.md"],
  createdAt: AT, updatedAt: AT, ...over,
});

export const definition = () => ({
  version: 1 as const, id: "tour", title: "Tour",
  scenes: [{ id: "home", title: "Home", initialState: {}, nodes: [{ id: "hero", kind: "image", label: "Hero", imageId: IMAGE_A }, { id: "intro", kind: "text", label: "Intro", text: "Hello" }], actions: [] }],
  steps: [{ id: "first", sceneId: "home", narration: "Look.", highlight: [], cues: [], mode: "demonstrate" }],
});
