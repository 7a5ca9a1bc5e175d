import { act } from "react";
import { describe, expect, it } from "vitest";
import { pointer, rootPerTest, setBox } from "../../ui/dom";
import { frameDefaults } from "../../../src/app/frameSettings";
import { FoldersSettings } from "../../../src/views/sidebar/FoldersSettings";

const mounted = rootPerTest();

function open(settings: Record<string, unknown>, scope = { label: "All projects", projectIds: [] as string[] }) {
  const patches: Record<string, unknown>[] = [];
  act(() => mounted.root.render(<FoldersSettings settings={settings} scope={scope} onChange={(patch) => patches.push(patch)} />));
  act(() => mounted.host.querySelector<HTMLButtonElement>("[aria-label='Folders settings']")!.click());
  const button = (text: string) => [...mounted.host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(text))!;
  return { patches, button };
}

const defaults = () => frameDefaults() as Record<string, unknown>;

describe("the Folders settings", () => {
  it("lists the section rows, the Folders switches and the sidebar's switches in order, as ON or OFF from the saved flags", () => {
    open(defaults());
    expect([...mounted.host.querySelectorAll(".sidebar-settings__section label")].map((l) => l.textContent)).toEqual([
      "Show Pinned in All projects", "Show Favorites in All projects", "Show Recent in All projects", "Show Next in All projects",
    ]);
    // The grips name the Linux key that moves them.
    expect([...mounted.host.querySelectorAll(".sidebar-settings__grip")].map((g) => [g.getAttribute("aria-label"), g.getAttribute("title")])).toEqual(
      ["Pinned", "Favorites", "Recent", "Next"].map((label) => [`Reorder ${label} (Alt+Up/Down)`, "Drag to reorder"]),
    );
    const switches = [...mounted.host.querySelectorAll("[role='switch']")].map((s) => s.textContent);
    expect(switches).toEqual([
      "Hide DoneOFF", "Hide Board FilesOFF", "Hide Inbox FilesOFF", "Hide favorites from FoldersON", "Show CheckboxesON", "Show CountsOFF",
      "Colored ChevronsOFF", "Count VisibleON", "OverviewON", "Remember file per tabOFF", "FavoritesON", "PinnedON", "NextON", "InboxON",
      "Hide favorites from NextON",
    ]);
  });

  it("a switch writes its flag; a section row writes its scope, Pinned the shared one; Alt+Down moves a section", () => {
    const { patches, button } = open(defaults(), { label: "Code", projectIds: ["p-code"] });
    act(() => button("Hide Done").click());
    expect(patches.at(-1)).toEqual({ groupsHideDone: true });
    const row = (section: string) => mounted.host.querySelector(`[data-section='${section}']`)!;
    act(() => row("next").querySelector<HTMLButtonElement>("button[aria-pressed='false']")!.click());
    expect(patches.at(-1)).toEqual({ sidebarSections: { "p-code": { next: { enabled: true, atTop: true } } } });
    act(() => row("pinned").querySelector<HTMLInputElement>("input")!.click());
    expect(patches.at(-1)).toEqual({ sidebarSections: { __all__: { pinned: { enabled: false, atTop: false } } } });
    act(() => row("pinned").querySelector("button")!.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", altKey: true, bubbles: true })));
    expect(patches.at(-1)).toEqual({ sidebarSectionOrder: ["favorites", "pinned", "recent", "next"] });
  });

  it.each([
    ["before the first row whose middle lies below the pointer", 65, ["favorites", "recent", "pinned", "next"]],
    ["past the last row", 200, ["favorites", "recent", "next", "pinned"]],
  ])("a grip dragged and released moves its row %s", (_, y, order) => {
    const { patches } = open(defaults());
    const rows = [...mounted.host.querySelectorAll("[data-section]")];
    rows.forEach((row, index) => setBox(row, { left: 0, top: index * 20, width: 200, height: 20 }));
    pointer(rows[0]!.querySelector("button")!, "pointerdown", { x: 5, y: 10 });
    pointer(window, "pointermove", { x: 5, y });
    pointer(window, "pointerup", { x: 5, y });
    // The click the release produces is swallowed.
    act(() => rows[0]!.querySelector("button")!.click());
    expect(patches).toEqual([{ sidebarSectionOrder: order }]);
  });

  it("a grip pressed and released without moving changes nothing", () => {
    const { patches } = open(defaults());
    const grip = mounted.host.querySelector("[data-section='pinned'] button")!;
    pointer(grip, "pointerdown", { x: 5, y: 10 });
    pointer(window, "pointermove", { x: 5, y: 13 });
    pointer(window, "pointerup", { x: 5, y: 13 });
    expect(patches).toEqual([]);
  });
});
