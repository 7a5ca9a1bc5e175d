// The delegation dialog as the user meets it: what keeps the review off,
// how a change discards the reviewed context, and the saved child that
// stays openable when its parent link fails.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation } from "../../../src/model/conversations";
import { SavedChildError } from "../../../src/views/aiChat/delegate";
import { DelegationDialog, type DelegationDialogProps } from "../../../src/views/aiChat/DelegationDialog";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const PARENT: Conversation = {
  id: "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c", title: "Launch", draft: "Draft the press note", archived: false,
  createdAt: "2025-01-31T09:15:00.000Z", updatedAt: "2025-01-31T09:15:00.000Z", messages: [],
};

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}
async function render(extra: Partial<DelegationDialogProps> = {}): Promise<DelegationDialogProps> {
  const props: DelegationDialogProps = {
    parent: PARENT, parentDocumentId: "doc-2", editable: true, sourceDocuments: [{ path: "/lib/notes.md", name: "notes.md", content: "facts" }],
    onDelegate: vi.fn(async () => undefined), onOpenChild: vi.fn(), onClose: () => undefined, ...extra,
  };
  await act(async () => root.render(<DelegationDialog {...props} />));
  return props;
}
const button = (label: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === label)!;
async function press(label: string): Promise<void> {
  await act(async () => button(label).click());
  await settle();
}
async function type(label: string, text: string): Promise<void> {
  const field = [...host.querySelectorAll("label")].find((l) => l.textContent?.startsWith(label))!.querySelector("input, textarea") as HTMLInputElement | HTMLTextAreaElement;
  const proto = field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const reviewed = () => host.querySelector(".ai-chat-shared-context");

describe("the delegation dialog", () => {
  it("keeps the review off for a brief of spaces", async () => {
    await render();
    expect(button("Review shared context").disabled).toBe(false);
    await type("Task brief", "   ");
    expect(button("Review shared context").disabled).toBe(true);
    expect(button("Delegate and send").disabled).toBe(true);
  });

  it("shows the reviewed context, and any edit discards it", async () => {
    await render();
    await act(async () => host.querySelector<HTMLInputElement>(".ai-chat-source input")!.click());
    await press("Review shared context");
    expect(reviewed()!.textContent).toMatch(/^Shared context · \d+\.\d KiB of 48 KiB/);
    expect(reviewed()!.textContent).toContain("notes.md");
    expect(button("Delegate and send").disabled).toBe(false);
    await type("Task brief", "Draft the launch post");
    expect(reviewed()).toBeNull();
    expect(button("Delegate and send").disabled).toBe(true);
  });

  it("drops a review of sources that finishes after the brief was edited", async () => {
    let answer!: (text: string) => void;
    await render({ sourceDocuments: [{ path: "/lib/notes.md", name: "notes.md" }], readSource: () => new Promise((resolve) => (answer = resolve)) });
    await act(async () => host.querySelector<HTMLInputElement>(".ai-chat-source input")!.click());
    await act(async () => button("Review shared context").click());
    await type("Task brief", "Another task");
    await act(async () => answer("facts"));
    await settle();
    expect(reviewed()).toBeNull();
    expect(button("Delegate and send").disabled).toBe(true);
  });

  it("offers the saved child when its parent link could not be saved", async () => {
    const child = { ownerDocumentId: "o", documentId: "d", ownerPath: "/lib/app.md" } as never;
    const text = "The child conversation is saved at Conversations/x.md, but its parent link could not be saved. Open the child to review or send its retained draft; nothing was sent.";
    const props = await render({ onDelegate: vi.fn(async () => Promise.reject(new SavedChildError(text, child))) });
    await press("Review shared context");
    await press("Delegate and send");
    expect(host.querySelector('[role="alert"]')!.textContent).toBe(text);
    await press("Open saved child");
    expect(props.onOpenChild).toHaveBeenCalledWith(child);
  });

  it("presets the title cut to 120 characters and says when no sources are offered", async () => {
    await render({ parent: { ...PARENT, title: "t".repeat(200) }, sourceDocuments: [] });
    const title = [...host.querySelectorAll("label")].find((l) => l.textContent?.startsWith("Child conversation title"))!.querySelector("input")!;
    expect(title.value).toBe(`Delegated: ${"t".repeat(109)}`);
    expect(title.maxLength).toBe(120);
    expect(host.textContent).toContain("No source files are available in this workspace.");
  });
});
