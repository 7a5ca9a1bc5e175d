import { describe, expect, it } from "vitest";
import { aiChatButtonTexts } from "../../../src/app/aiChat/chatButton";
import { activeJobCount, type JobState } from "../../../src/stores/chatRuns";

describe("AI chat button", () => {
  it.each([
    [0, "AI chat", "Chat with AI using your provider account"],
    [1, "AI chat (1 active)", "1 AI job active"],
    [3, "AI chat (3 active)", "3 AI jobs active"],
  ])("with %i jobs going reads %s", (count, label, title) => {
    expect(aiChatButtonTexts(count)).toEqual({ label, title });
  });

  it("counts queued, running and stopping jobs, not finished ones", () => {
    const states: JobState[] = ["queued", "running", "stopping", "completed", "interrupted", "failed"];
    expect(activeJobCount(states.map((state) => ({ state })))).toBe(3);
  });
});
