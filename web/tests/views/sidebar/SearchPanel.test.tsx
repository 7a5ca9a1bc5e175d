import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import { SEARCH_FIELDS, type SearchResult } from "../../../src/model/libraryTree";
import { createStateCell } from "../../../src/stores/activation";
import type { SidebarController } from "../../../src/stores/sidebar";
import { SearchPanel } from "../../../src/views/sidebar/SearchPanel";

const mounted = rootPerTest();

function render(create?: { newFile(): void; newFolder(): void }, query = "", results: SearchResult[] = []) {
  const controller = { search: { state: createStateCell({ query, searching: false, results: null }), setQuery: vi.fn() } } as unknown as SidebarController;
  act(() =>
    mounted.root.render(
      <SearchPanel controller={controller} results={results} fields={new Set(SEARCH_FIELDS)} onToggleField={() => undefined} onClose={() => undefined} {...(create ? { create } : {})} />,
    ),
  );
}

const menuItems = () => [...mounted.host.ownerDocument.querySelectorAll(".context-menu .context-menu-item")].map((item) => item.textContent);
const opener = () => mounted.host.querySelector<HTMLButtonElement>('button[aria-label="New file or folder"]');

describe("the search results", () => {
  it("show each file with its icon, name, lock and one badge per matched field", () => {
    render(undefined, "plan", [{ path: "/l/Plan.mdlock", name: "Plan.mdlock", matches: ["name", "tasks"] }]);
    const row = mounted.host.querySelector(".sidebar-search-result")!;
    expect([...row.children].map((child) => child.className || child.getAttribute("aria-label"))).toEqual([
      "sidebar-search-result__icon", "sidebar-search-result__name", "Locked", "sidebar-badge", "sidebar-badge",
    ]);
  });
});

describe("the search row's New file or folder menu", () => {
  it.each([
    ["New File", "newFile"],
    ["New Folder", "newFolder"],
  ] as const)("offers New File and New Folder; %s runs its action and closes the menu", (label, action) => {
    const create = { newFile: vi.fn(), newFolder: vi.fn() };
    render(create);
    act(() => opener()!.click());
    expect(menuItems()).toEqual(["New File", "New Folder"]);
    const item = [...mounted.host.ownerDocument.querySelectorAll<HTMLButtonElement>(".context-menu-item")].find((button) => button.textContent === label)!;
    act(() => item.click());
    expect(create[action]).toHaveBeenCalledTimes(1);
    expect(menuItems()).toEqual([]);
  });

  it("is not offered without a library folder", () => {
    render();
    expect(opener()).toBeNull();
  });
});
