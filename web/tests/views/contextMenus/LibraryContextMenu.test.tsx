import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LibraryContextMenu, PlannerContextMenu, type MenuActions } from "../../../src/views/contextMenus";
import type { LibraryTarget } from "../../../src/views/contextMenus/targets";
import { click, fire, key, mount, pointer, type Mounted } from "../../ui/dom";
import { ALPHA, BETA, ECHO_10, ECHO_9, facts } from "./fixtures";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
});

/** Actions that record each call, in order with the menu's closing. */
function recording(fail: Partial<Record<keyof MenuActions, unknown>> = {}) {
  const log: unknown[][] = [];
  const showError = vi.fn((text: string) => void log.push(["showError", text]));
  const actions = new Proxy({} as MenuActions, {
    get: (_, name: string) =>
      name === "showError"
        ? showError
        : (...args: unknown[]) => {
            log.push([name, ...args]);
            return name in fail ? Promise.reject(fail[name as keyof MenuActions]) : Promise.resolve();
          },
  });
  return { log, showError, actions };
}

const FILE: LibraryTarget = { kind: "file", path: "/lib/Alpha/plan.md" };
const menu = () => document.querySelector<HTMLElement>("[role=menu]")!;
const itemNamed = (label: string, scope: ParentNode = document) =>
  [...scope.querySelectorAll<HTMLElement>(".context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === label)!;
const focusedLabel = () => {
  const active = document.activeElement;
  return active?.classList.contains("context-menu-item") ? active.querySelector(".context-menu-label")?.textContent : active?.getAttribute("role");
};
const press = (...keys: string[]) => keys.forEach((name) => key(document.activeElement!, name));
const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
const settle = () => act(() => Promise.resolve());

function open(target: LibraryTarget = FILE, options: { fail?: Partial<Record<keyof MenuActions, unknown>>; selection?: string[] } = {}) {
  const recorder = recording(options.fail);
  const onClose = vi.fn(() => void recorder.log.push(["close"]));
  const library = facts({ selection: options.selection ?? [] });
  mounted = mount(<LibraryContextMenu target={target} point={{ x: 40, y: 60 }} facts={library} actions={recorder.actions} onClose={onClose} />);
  return { ...recorder, onClose, library };
}

describe("library context menu", () => {
  it("opens as a named menu without focusing its first item", () => {
    open();
    expect(menu().getAttribute("aria-label")).toBe("File actions");
    expect(focusedLabel()).toBe("menu");
    press("ArrowDown");
    expect(focusedLabel()).toBe("Open Folder");
  });

  it("closes before the chosen command runs", async () => {
    const { log } = open();
    click(itemNamed("Rename"));
    await settle();
    expect(log).toEqual([["close"], ["rename", "/lib/Alpha/plan.md"]]);
  });

  it("shows a failed command as an error", async () => {
    const { showError } = open(FILE, { fail: { reveal: { code: "access_denied", message: "Refusing to show a path outside the granted folders." } } });
    click(itemNamed("Show in file manager"));
    await settle();
    expect(showError).toHaveBeenCalledWith("Refusing to show a path outside the granted folders.");
  });

  it("opens a submenu with Arrow Right, focuses its first item, and returns with Arrow Left", async () => {
    const { log } = open();
    itemNamed("Add to Next").focus();
    press("ArrowRight");
    await frame();
    expect(focusedLabel()).toBe("Top");
    press("ArrowDown");
    expect(focusedLabel()).toBe("Bottom");
    press("ArrowDown");
    expect(focusedLabel()).toBe("Top");
    press("ArrowLeft");
    expect(focusedLabel()).toBe("Add to Next");
    expect(document.querySelector(".context-submenu")).toBeNull();
    press("Enter");
    expect(focusedLabel()).toBe("Top");
    press("End", "Enter");
    await settle();
    expect(log).toEqual([["close"], ["addToNext", ["/lib/Alpha/plan.md"], "bottom"]]);
  });

  it("marks checkable entries for assistive technology", async () => {
    open();
    fire(itemNamed("Link to Projects…").parentElement!, new MouseEvent("mouseover", { bubbles: true }));
    const linked = itemNamed("beta");
    expect(linked.getAttribute("role")).toBe("menuitemcheckbox");
    expect(linked.getAttribute("aria-checked")).toBe("true");
    expect(itemNamed("echo 9").getAttribute("aria-checked")).toBe("false");
  });

  it("keeps the menu open while Command is held on a planner day", async () => {
    const { log } = open();
    fire(itemNamed("Add to Planner").parentElement!, new MouseEvent("mouseover", { bubbles: true }));
    fire(itemNamed("Tuesday"), new MouseEvent("click", { bubbles: true, ctrlKey: true }));
    fire(itemNamed("Friday"), new MouseEvent("click", { bubbles: true }));
    await settle();
    expect(log).toEqual([["togglePlannedFile", "/lib/Alpha/plan.md", "Tuesday"], ["close"], ["togglePlannedFile", "/lib/Alpha/plan.md", "Friday"]]);
  });

  it("keeps it open for Control+Enter too, and closes for a bare Enter", async () => {
    const { log } = open();
    itemNamed("Add to Planner").focus();
    press("Enter");
    expect(focusedLabel()).toBe("Monday");
    key(document.activeElement!, "Enter", { ctrlKey: true });
    press("ArrowDown", "Enter");
    await settle();
    expect(log).toEqual([["togglePlannedFile", "/lib/Alpha/plan.md", "Monday"], ["close"], ["togglePlannedFile", "/lib/Alpha/plan.md", "Tuesday"]]);
  });

  it.each([
    ["Escape", () => press("Escape")],
    ["a press outside", () => pointer(document.body, "pointerdown")],
  ])("closes on %s", (_, dismiss) => {
    const { onClose } = open();
    pointer(itemNamed("Rename"), "pointerdown");
    expect(onClose).not.toHaveBeenCalled();
    dismiss();
    expect(onClose).toHaveBeenCalled();
  });

  it("creates a Folder for the file from the field on Enter, ignoring a blank name", async () => {
    const { log } = open();
    fire(itemNamed("Add to Folder").parentElement!, new MouseEvent("mouseover", { bubbles: true }));
    const field = document.querySelector<HTMLInputElement>("input[aria-label='New folder']")!;
    field.focus();
    press("Enter");
    type(field, "  Trip  ");
    // Arrow keys edit the text rather than move through the menu.
    press("ArrowDown");
    expect(document.activeElement).toBe(field);
    press("Enter");
    await settle();
    expect(log).toEqual([["close"], ["addToNewFolder", ["/lib/Alpha/plan.md"], "Trip"]]);
  });

  it("starts afresh when it opens for another row: submenus closed, the field empty", () => {
    const { actions, onClose, library } = open();
    fire(itemNamed("Add to Folder").parentElement!, new MouseEvent("mouseover", { bubbles: true }));
    type(document.querySelector<HTMLInputElement>("input[aria-label='New folder']")!, "Half");
    mounted!.render(<LibraryContextMenu target={{ kind: "file", path: "/lib/other.md" }} point={{ x: 40, y: 60 }} facts={library} actions={actions} onClose={onClose} />);
    expect(document.querySelector(".context-submenu")).toBeNull();
    fire(itemNamed("Add to Folder").parentElement!, new MouseEvent("mouseover", { bubbles: true }));
    expect(document.querySelector<HTMLInputElement>("input[aria-label='New folder']")!.value).toBe("");
  });

  it("sets a folder's colour from its swatch", async () => {
    const { log } = open({ kind: "folder", path: "/lib/Alpha/Drafts" });
    const swatch = document.querySelector<HTMLElement>("[aria-label='Folder color #98C379']")!;
    expect(swatch.getAttribute("aria-checked")).toBe("false");
    expect(document.querySelector("[aria-label='No color']")!.getAttribute("aria-checked")).toBe("true");
    click(swatch);
    await settle();
    expect(log).toEqual([["close"], ["setFolderColor", "/lib/Alpha/Drafts", "#98C379"]]);
  });

  it("skips disabled entries with the keyboard", () => {
    open({ kind: "collection", folderId: "g-notes" });
    itemNamed("Rename").focus();
    // Past "Folder Color" comes "Move Up", disabled for the first Folder.
    press("ArrowDown", "ArrowDown");
    expect(focusedLabel()).toBe("Move Down");
  });
});

describe("planner context menu", () => {
  it("filters Projects as the user types and keeps the text while the menu stays", () => {
    const recorder = recording();
    const library = facts({ projects: [ALPHA, BETA, ECHO_10, ECHO_9, { id: "p-z", name: "Zulu" }] });
    mounted = mount(<PlannerContextMenu target={{ kind: "day", day: "Monday", label: "Monday" }} point={{ x: 0, y: 0 }} facts={library} actions={recorder.actions} onClose={() => {}} />);
    expect(menu().getAttribute("aria-label")).toBe("Monday actions");
    fire(itemNamed("Add Project").parentElement!, new MouseEvent("mouseover", { bubbles: true }));
    type(document.querySelector<HTMLInputElement>("input[aria-label='Filter Projects']")!, "ech");
    const shown = [...document.querySelectorAll(".context-submenu .context-menu-label")].map((label) => label.textContent);
    expect(shown).toEqual(["echo 9", "Écho 10"]);
  });
});

/** Types into a controlled input the way React hears it. */
function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
