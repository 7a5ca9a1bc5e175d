import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { frameDefaults } from "../../../src/app/frameSettings";
import { FoldersSettings } from "../../../src/views/sidebar/FoldersSettings";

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

function open(settings: Record<string, unknown>, scope = { label: "All projects", projectIds: [] as string[] }) {
  const patches: Record<string, unknown>[] = [];
  act(() => root.render(<FoldersSettings settings={settings} scope={scope} onChange={(patch) => patches.push(patch)} />));
  act(() => host.querySelector<HTMLButtonElement>("[aria-label='Folders settings']")!.click());
  const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(text))!;
  return { patches, button };
}

const defaults = () => frameDefaults() as Record<string, unknown>;

describe("the Folders settings", () => {
  it("lists the section rows, the Folders switches and the sidebar's switches in order, as ON or OFF from the saved flags", () => {
    open(defaults());
    expect([...host.querySelectorAll(".sidebar-settings__section label")].map((l) => l.textContent)).toEqual([
      "Show Pinned in All projects", "Show Favorites in All projects", "Show Recent in All projects", "Show Next in All projects",
    ]);
    const switches = [...host.querySelectorAll("[role='switch']")].map((s) => s.textContent);
    expect(switches).toEqual([
      "Hide DoneOFF", "Hide Board FilesOFF", "Hide Inbox FilesOFF", "Hide favorites from FoldersON", "Show CheckboxesON", "Show CountsOFF",
      "Colored ChevronsOFF", "Count VisibleON", "OverviewON", "Remember file per tabOFF", "FavoritesON", "PinnedON", "NextON", "InboxON",
      "Hide favorites from NextON",
    ]);
  });

  it("a switch writes its flag; a section row writes its scope, Pinned the shared one; Option+Down moves a section", () => {
    const { patches, button } = open(defaults(), { label: "Code", projectIds: ["p-code"] });
    act(() => button("Hide Done").click());
    expect(patches.at(-1)).toEqual({ groupsHideDone: true });
    const row = (section: string) => host.querySelector(`[data-section='${section}']`)!;
    act(() => row("next").querySelector<HTMLButtonElement>("button[aria-pressed='false']")!.click());
    expect(patches.at(-1)).toEqual({ sidebarSections: { "p-code": { next: { enabled: true, atTop: true } } } });
    act(() => row("pinned").querySelector<HTMLInputElement>("input")!.click());
    expect(patches.at(-1)).toEqual({ sidebarSections: { __all__: { pinned: { enabled: false, atTop: false } } } });
    act(() => row("pinned").querySelector("button")!.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", altKey: true, bubbles: true })));
    expect(patches.at(-1)).toEqual({ sidebarSectionOrder: ["favorites", "pinned", "recent", "next"] });
  });
});
