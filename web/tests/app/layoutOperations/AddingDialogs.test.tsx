import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AddToPlannerDialog, OpenFolderDialog } from "../../../src/app/layoutOperations/AddingDialogs";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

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

const click = (text: string) => act(() => [...host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(text))!.click());

describe("the Open folder dialog", () => {
  it.each([
    [["/home/u/Notes"], 'Open "Notes"', "How do you want to add this folder?", "Files only", "flat"],
    [["/a", "/b"], "Open 2 folders", "How do you want to add these folders?", "Full tree", "tree"],
  ])("names %j and answers the mode chosen", (paths, title, question, choice, mode) => {
    const onAnswer = vi.fn();
    act(() => root.render(<OpenFolderDialog paths={paths} onAnswer={onAnswer} />));
    expect(host.querySelector("h2")?.textContent).toBe(title);
    expect(host.textContent).toContain(question);
    expect(host.textContent).toContain("Just the .md files directly in this folder, no subfolders");
    click(choice);
    expect(onAnswer).toHaveBeenCalledWith(mode);
  });
});

describe("the Add to planner dialog", () => {
  it("starts on Monday, adds on the day chosen, and answers nothing when cancelled", () => {
    const onAnswer = vi.fn();
    act(() => root.render(<AddToPlannerDialog path="/lib/Plan.md" onAnswer={onAnswer} />));
    expect(host.textContent).toContain("File: Plan.md");
    const select = host.querySelector("select")!;
    expect(select.value).toBe("Monday");
    click("Add to Day");
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value")!.set!.call(select, "Thursday");
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    click("Add to Day");
    click("Cancel");
    expect(onAnswer.mock.calls).toEqual([["Monday"], ["Thursday"], [null]]);
  });
});
