import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AiChatHost, type AiChatHostProps } from "../../../src/app/aiChat/AiChatHost";
import { createChatServices } from "../../../src/app/aiChat/chatServices";
import { FrameController } from "../../../src/app/frameController";
import { NativeClient } from "../../../src/platform/native";
import { ApprovalStore, SessionTrustStore } from "../../../src/stores/automation";
import { FakeShell, removeShell } from "../../platform/fakeShell";
import { mount, type Mounted } from "../../ui/dom";

// The library's documents come from its whole tree (tens of thousands of
// rows): the chat asks for them only for its overview, once it is opened.
describe("the AI chat's host", () => {
  let mounted: Mounted | undefined;
  beforeEach(() => void new FakeShell().install());
  afterEach(() => {
    mounted?.unmount();
    mounted = undefined;
    removeShell();
  });

  it("works out the library's documents only once the panel is first opened, and once per tree", async () => {
    const frame = new FrameController(new NativeClient());
    const chat = createChatServices(frame, new ApprovalStore(new SessionTrustStore()));
    const libraryPaths = vi.fn(() => ["/lib/Plan.md", "/lib/Idea.md"]);
    const props = (settings: Record<string, unknown>): AiChatHostProps => ({
      chat,
      activeFile: "/lib/Plan.md",
      sourcePaths: ["/lib/Plan.md"],
      libraryPaths,
      settings,
      onOpenTranscript: () => undefined,
      host: { activate: async () => true, showErrorToast: () => undefined },
      canvas: { context: () => null, open: () => undefined },
    });
    const projects: unknown[] = [];
    const fileGroups: unknown[] = [];
    mounted = mount(<AiChatHost {...props({ projects })} />);
    // Drawn again as the frame draws, with a tree that changed: still nothing asked.
    mounted.render(<AiChatHost {...props({ projects, fileGroups })} />);
    expect(libraryPaths).not.toHaveBeenCalled();

    await act(async () => mounted!.host.querySelector<HTMLButtonElement>(".ai-chat-button")!.click());
    expect(libraryPaths).toHaveBeenCalledOnce();
    // Closed again and drawn with the same tree: the overview it has stands.
    await act(async () => chat.panel.setOpen(false));
    mounted.render(<AiChatHost {...props({ projects, fileGroups })} />);
    expect(libraryPaths).toHaveBeenCalledOnce();
  });
});
