import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createChatServices } from "../../../src/app/aiChat/chatServices";
import { FrameController } from "../../../src/app/frameController";
import { NativeClient } from "../../../src/platform/native";
import { ApprovalStore, SessionTrustStore } from "../../../src/stores/automation";
import { FakeShell, removeShell } from "../../platform/fakeShell";

describe("the chat's services over the frame", () => {
  beforeEach(() => void new FakeShell().install());
  afterEach(() => removeShell());

  it.each([
    ["hidden", { showRightPanel: false, focusMode: false }],
    ["in focus mode", { showRightPanel: true, focusMode: true }],
  ])("opening the chat with the right panel %s shows the panel out of focus mode", (_case, layout) => {
    const frame = new FrameController(new NativeClient());
    const chat = createChatServices(frame, new ApprovalStore(new SessionTrustStore()));
    frame.updateSettings(layout);
    const update = vi.spyOn(frame, "updateSettings");
    chat.panel.setOpen(true);
    expect([frame.settings.get().showRightPanel, frame.settings.get().focusMode]).toEqual([true, false]);
    // Open already, or closing, it leaves the layout alone.
    chat.panel.setOpen(true);
    frame.updateSettings(layout);
    chat.panel.setOpen(false);
    expect(update).toHaveBeenCalledTimes(2);
    expect([frame.settings.get().showRightPanel, frame.settings.get().focusMode]).toEqual([layout.showRightPanel, layout.focusMode]);
  });
});
