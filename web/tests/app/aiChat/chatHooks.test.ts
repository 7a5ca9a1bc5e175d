// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { chatHooks, OPEN_CONVERSATION_SUPERSEDED, REFERENCE_FAILED } from "../../../src/app/aiChat/chatHooks";
import { ChatPanelState, type ChatServices } from "../../../src/app/aiChat/chatServices";
import type { ChatJob } from "../../../src/stores/chatRuns";

const SOURCE = { ownerPath: "/lib/Plan.md", conversationPath: "/lib/Plan/Conversations/c.md", conversationId: "c", messageId: "r1", title: "Launch" };

function hooksWith({ becomesCurrent = true, ownerPathNow }: { becomesCurrent?: boolean; ownerPathNow?: () => string } = {}) {
  const panel = new ChatPanelState();
  const save = vi.fn(async () => ({ kind: "task" as const, ownerPath: SOURCE.ownerPath, id: "t1", source: { ...SOURCE, version: 1 as const } }));
  const order: string[] = [];
  const toasts: string[] = [];
  panel.subscribe(() => order.push("panel"));
  const runs = { resolveOwnerPath: vi.fn(ownerPathNow ?? (() => SOURCE.ownerPath)) } as unknown as ChatServices["runs"];
  const hooks = chatHooks(
    { panel, saver: { save } as unknown as ChatServices["saver"], runs },
    {
      activate: async (path) => {
        order.push(`activate ${path}`);
        return becomesCurrent;
      },
      showErrorToast: (text) => void toasts.push(text),
    },
  );
  return { panel, save, order, toasts, hooks };
}

describe("what the chat panel asks of its host", () => {
  it("saves through the reply saver and opens a source chat once its owner is current", async () => {
    const { panel, save, order, hooks } = hooksWith();
    const selection = { source: SOURCE, content: "Ship it.", status: "completed" as const };
    await expect(hooks.onSaveResult("task", selection)).resolves.toMatchObject({ id: "t1" });
    expect(save).toHaveBeenCalledWith("task", selection);

    hooks.onOpenSource(SOURCE);
    await vi.waitFor(() => expect(order).toEqual([`activate ${SOURCE.ownerPath}`, "panel"]));
    expect(panel.open).toBe(true);
    expect(panel.conversationRequest).toMatchObject({ ownerPath: SOURCE.ownerPath, id: SOURCE.conversationId });
  });

  it("says so and leaves the chat closed when another navigation replaced the owner", async () => {
    const { panel, toasts, hooks } = hooksWith({ becomesCurrent: false });
    await expect(hooks.openConversation(SOURCE.ownerPath, "c")).resolves.toBe(false);
    expect([panel.open, panel.conversationRequest, toasts]).toEqual([false, null, [OPEN_CONVERSATION_SUPERSEDED]]);
  });

  it.each([
    ["under the path its owner has now", () => "/lib/Renamed.md", "/lib/Renamed.md"],
    [
      "under the path it began under once the store let the owner go",
      () => {
        throw new Error("The owner document is no longer loaded.");
      },
      "/lib/Plan.md",
    ],
  ])("opens a job's chat %s", async (_case, ownerPathNow, expected) => {
    const { panel, order, hooks } = hooksWith({ ownerPathNow });
    const job = { owner: { ownerDocumentId: "d", documentId: "c-doc", conversationId: "c", ownerPath: "/lib/Plan.md" } } as unknown as ChatJob;
    await expect(hooks.openJob(job)).resolves.toBe(true);
    expect(order[0]).toBe(`activate ${expected}`);
    expect(panel.conversationRequest).toMatchObject({ ownerPath: expected, id: "c" });
  });
});

describe("a resource referenced in the chat", () => {
  it("opens the chat on its document, once that is current, with one draft request per reference", async () => {
    const { panel, order, toasts, hooks } = hooksWith();
    await expect(hooks.referenceInChat("/lib/Plan.md", "https://example.org/a")).resolves.toBe(true);
    expect(order).toEqual(["activate /lib/Plan.md", "panel"]);
    expect(panel.open).toBe(true);
    const first = panel.draftRequest!;
    expect(first).toMatchObject({ ownerPath: "/lib/Plan.md", text: "https://example.org/a" });
    await hooks.referenceInChat("/lib/Plan.md", "https://example.org/a");
    expect(panel.draftRequest!.nonce).not.toBe(first.nonce);
    expect(toasts).toEqual([]);
  });

  it("says so and leaves the chat closed when another navigation won", async () => {
    const { panel, toasts, hooks } = hooksWith({ becomesCurrent: false });
    await expect(hooks.referenceInChat("/lib/Plan.md", "https://example.org/a")).resolves.toBe(false);
    expect([panel.open, panel.draftRequest, toasts]).toEqual([false, null, [REFERENCE_FAILED]]);
  });
});
