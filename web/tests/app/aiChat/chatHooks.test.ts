// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { chatHooks } from "../../../src/app/aiChat/chatHooks";
import { ChatPanelState, type ChatServices } from "../../../src/app/aiChat/chatServices";

const SOURCE = { ownerPath: "/lib/Plan.md", conversationPath: "/lib/Plan/Conversations/c.md", conversationId: "c", messageId: "r1", title: "Launch" };

describe("what the chat panel asks of its host", () => {
  it("saves through the reply saver and opens a source chat after making its owner current", async () => {
    const panel = new ChatPanelState();
    const save = vi.fn(async () => ({ kind: "task" as const, ownerPath: SOURCE.ownerPath, id: "t1", source: { ...SOURCE, version: 1 as const } }));
    const order: string[] = [];
    panel.subscribe(() => order.push("panel"));
    const hooks = chatHooks({ panel, saver: { save } as unknown as ChatServices["saver"] }, (path) => order.push(`activate ${path}`));

    const selection = { source: SOURCE, content: "Ship it.", status: "completed" as const };
    await expect(hooks.onSaveResult("task", selection)).resolves.toMatchObject({ id: "t1" });
    expect(save).toHaveBeenCalledWith("task", selection);

    hooks.onOpenSource(SOURCE);
    expect(order).toEqual([`activate ${SOURCE.ownerPath}`, "panel"]);
    expect(panel.open).toBe(true);
    expect(panel.conversationRequest).toMatchObject({ ownerPath: SOURCE.ownerPath, id: SOURCE.conversationId });
  });
});
