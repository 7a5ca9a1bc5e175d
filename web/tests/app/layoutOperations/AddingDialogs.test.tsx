import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import { AddToPlannerDialog, OpenFolderDialog } from "../../../src/app/layoutOperations/AddingDialogs";

const mounted = rootPerTest();

const click = (text: string) => act(() => [...mounted.host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(text))!.click());

describe("the Open folder dialog", () => {
  it.each([
    [["/home/u/Notes"], 'Open "Notes"', "How do you want to add this folder?", "Files only", "flat"],
    [["/a", "/b"], "Open 2 folders", "How do you want to add these folders?", "Full tree", "tree"],
  ])("names %j and answers the mode chosen", (paths, title, question, choice, mode) => {
    const onAnswer = vi.fn();
    act(() => mounted.root.render(<OpenFolderDialog paths={paths} onAnswer={onAnswer} />));
    expect(mounted.host.querySelector("h2")?.textContent).toBe(title);
    expect(mounted.host.textContent).toContain(question);
    expect(mounted.host.textContent).toContain("Just the .md files directly in this folder, no subfolders");
    click(choice);
    expect(onAnswer).toHaveBeenCalledWith(mode);
  });

  it("names each choice by its label and describes it by its explanation, never the two run together", () => {
    act(() => mounted.root.render(<OpenFolderDialog paths={["/home/u/Notes"]} onAnswer={() => {}} />));
    const told = [...mounted.host.querySelectorAll("button")].map((button) => [
      button.getAttribute("aria-label"),
      document.getElementById(button.getAttribute("aria-describedby") ?? "")?.textContent,
    ]);
    expect(told).toEqual([
      ["Files only", "Just the .md files directly in this folder, no subfolders"],
      ["Full tree", "All files and subfolders inside"],
    ]);
  });
});

describe("the Add to planner dialog", () => {
  it("starts on Monday, adds on the day chosen, and answers nothing when cancelled", () => {
    const onAnswer = vi.fn();
    act(() => mounted.root.render(<AddToPlannerDialog path="/lib/Plan.md" onAnswer={onAnswer} />));
    expect(mounted.host.textContent).toContain("File: Plan.md");
    const select = mounted.host.querySelector("select")!;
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
