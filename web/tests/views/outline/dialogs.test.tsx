import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FolderPrompt, ResourceDropDialog, type FolderPromptState } from "../../../src/views/outline";
import { click, key, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const text = () => mounted!.host.textContent;
const button = (label: string) => [...mounted!.host.querySelectorAll<HTMLButtonElement>("button")].find((node) => node.textContent?.startsWith(label))!;
const pressOutside = () => act(() => void mounted!.host.querySelector(".dialog-overlay")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));

describe("resource drop dialog", () => {
  it.each([
    [1, "Add resource"],
    [3, "Add 3 resources"],
  ])("titles %d dropped file(s) %j", (count, title) => {
    mounted = mount(<ResourceDropDialog filePath="/lib/Notes/Trip plan.md" count={count} onChoose={() => {}} />);
    expect(mounted.host.querySelector("h2")!.textContent).toBe(title);
    expect(text()).toContain("Attach to Trip plan.md");
    expect(text()).toContain("Copies and moved files go into /lib/Notes/Trip plan. This folder follows the document when moved between folders.");
  });

  it.each([
    ["Connect", "connect"],
    ["Copy", "copy"],
    ["Move", "move"],
    ["Cancel", null],
  ])("%s chooses %j", (label, choice) => {
    const onChoose = vi.fn();
    mounted = mount(<ResourceDropDialog filePath="/lib/a.md" count={1} onChoose={onChoose} />);
    click(button(label));
    expect(onChoose).toHaveBeenCalledWith(choice);
  });

  it("cancels on Escape and on a press outside", () => {
    const onChoose = vi.fn();
    mounted = mount(<ResourceDropDialog filePath="/lib/a.md" count={2} onChoose={onChoose} />);
    key(document.activeElement!, "Escape");
    pressOutside();
    expect(onChoose.mock.calls).toEqual([[null], [null]]);
  });
});

describe("folder prompt", () => {
  const handlers = () => ({ onCreate: vi.fn(), onLinkResources: vi.fn(), onCancel: vi.fn(), onAdopt: vi.fn(), onConnectOnly: vi.fn() });

  it.each([
    [
      { step: "adopt", folderName: "Trips", projectName: "Travel" },
      "Move folder into Project",
      ["Move “Trips” into Travel?", "It becomes a Folder in Travel's sidebar. Its files move with it; links to them are updated."],
      "Move into Travel",
    ],
    [
      { step: "resources", entries: ["/a"], folderName: "Scans", fileName: "Taxes.md" },
      "Add folder items to Resources",
      ["Add the folder's files to Resources?", "Link the 1 item in “Scans” to the Resources of Taxes.md. They stay where they are."],
      "Add 1 item",
    ],
    [
      { step: "resources", entries: ["/a", "/b", "/c"], folderName: "Scans", fileName: "Taxes.md" },
      "Add folder items to Resources",
      ["Link the 3 items in “Scans”"],
      "Add 3 items",
    ],
  ] as [FolderPromptState, string, string[], string][])("%j", (prompt, label, texts, focused) => {
    mounted = mount(<FolderPrompt prompt={prompt} busy={false} {...handlers()} />);
    expect(mounted.host.querySelector("[role=dialog]")!.getAttribute("aria-label")).toBe(label);
    for (const part of texts) expect(text()).toContain(part);
    expect(document.activeElement?.textContent).toBe(focused);
  });

  it("routes the adopt buttons", () => {
    const calls = handlers();
    mounted = mount(<FolderPrompt prompt={{ step: "adopt", folderName: "Trips", projectName: "Travel" }} busy={false} {...calls} />);
    click(button("Move into"));
    click(button("Only connect"));
    click(button("Cancel"));
    expect([calls.onAdopt, calls.onConnectOnly, calls.onCancel].map((fn) => fn.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it.each([
    ["  Ideas  ", "Enter", [["Ideas"]], 0],
    ["   ", "Enter", [], 1],
  ])("the name step with %j and %s", (typed, keyName, created, cancelled) => {
    const calls = handlers();
    mounted = mount(<FolderPrompt prompt={{ step: "name", folderName: "Trips", folderPath: "/lib/Trips" }} busy={false} {...calls} />);
    const input = mounted.host.querySelector<HTMLInputElement>("input[aria-label='File name']")!;
    expect([input.value, input.placeholder, document.activeElement]).toEqual(["Trips", "file name", input]);
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, typed);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    key(input, keyName);
    expect(calls.onCreate.mock.calls).toEqual(created);
    expect(calls.onCancel).toHaveBeenCalledTimes(cancelled);
  });

  it("does not create on Enter during text composition", () => {
    const calls = handlers();
    mounted = mount(<FolderPrompt prompt={{ step: "name", folderName: "Trips", folderPath: "/lib/Trips" }} busy={false} {...calls} />);
    key(mounted.host.querySelector("input")!, "Enter", { isComposing: true });
    expect(calls.onCreate).not.toHaveBeenCalled();
    click(button("Create"));
    expect(calls.onCreate).toHaveBeenCalledWith("Trips");
  });

  it("while busy, disables its buttons and stays open on Escape or a press outside", () => {
    const calls = handlers();
    mounted = mount(<FolderPrompt prompt={{ step: "adopt", folderName: "Trips", projectName: "Travel" }} busy {...calls} />);
    expect([...mounted.host.querySelectorAll("button")].every((node) => node.disabled)).toBe(true);
    key(mounted.host.querySelector("[role=dialog]")!, "Escape");
    pressOutside();
    expect(calls.onCancel).not.toHaveBeenCalled();
  });
});
