import { describe, expect, it, vi } from "vitest";
import { createStateCell } from "../../../src/stores/activation";
import { offersOrganize, ORGANIZE_DISMISSED_KEY, watchOrganizeOffer } from "../../../src/app/layoutOperations/organizeOffer";

type Rec = Record<string, unknown>;
const links = (groupIds: string[] = []) => ({ groupIds, folderPaths: [], filePaths: [] });
const project = (id: string, name: string, groupIds: string[] = [], folderPath?: string) => ({
  id, name, createdAt: "x", groupIds, folderPaths: [], filePaths: [], links: links(groupIds), ...(folderPath ? { folderPath } : {}),
});
const folder = (id: string, name: string, folderPath: string) => ({ id, name, folderPath, filePaths: [] });
const library = (status: "pending" | "organized", projects: Rec[], fileGroups: Rec[]): Rec => ({
  projects, fileGroups, activeProjectIds: [], projectLayout: { migrationStatus: status, disconnectedGroups: [] },
});

/** A pending library with a Project that has no folder yet. */
const PENDING = library("pending", [project("w", "Work")], []);
const READY = { ready: true, repair: false, running: false, dismissed: false, record: PENDING, library: "/l" };

describe("when Organize Projects opens by itself", () => {
  it.each([
    ["a pending library whose Project needs its folder", {}, true],
    ["a Folder two Projects list, which needs the user's choice", { record: library("pending", [project("w", "Work", ["n"]), project("h", "Home", ["n"])], [folder("n", "Notes", "/l/Notes")]) }, true],
    ["a Folder in a plain folder, which gets its Folder name", { record: library("pending", [], [folder("n", "Notes", "/l/Notes")]) }, true],
    ["before the page is ready", { ready: false }, false],
    ["in repair", { repair: true }, false],
    ["while a layout operation runs", { running: true }, false],
    ["after the user closed it", { dismissed: true }, false],
    ["without a library folder", { library: null }, false],
    ["an organized library", { record: library("organized", [project("w", "Work", [], "/l/Work — Project")], []) }, false],
    ["a state without a layout record", { record: { projects: [project("w", "Work")] } }, false],
    ["an empty pending library", { record: library("pending", [], []) }, false],
    ["root Folders already where organizing puts them", { record: library("pending", [], [folder("n", "Notes", "/l/Notes -- Folder")]) }, false],
  ])("%s", (_, change, offered) => {
    expect(offersOrganize({ ...READY, ...change })).toBe(offered);
  });
});

function page(record: Rec, storage: Storage) {
  const status = createStateCell({ ready: false, repair: false });
  const settings = createStateCell(record);
  const running = createStateCell(false);
  const organizing = createStateCell(false);
  const offer = watchOrganizeOffer({
    status: () => status.get(), running: () => running.get(), record: () => settings.get(), library: () => "/l", watched: [status, settings, running], organizing, storage,
  });
  return { status, settings, running, organizing, offer };
}

const memoryStorage = (): Storage => {
  const items = new Map<string, string>();
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) } as Storage;
};

describe("the Organize Projects offer on the page", () => {
  it("opens once the page is ready, and closing it lasts across reloads of the run", () => {
    const storage = memoryStorage();
    const first = page(PENDING, storage);
    expect(first.organizing.get()).toBe(false);
    first.status.update(() => ({ ready: true, repair: false }));
    expect(first.organizing.get()).toBe(true);

    first.offer.dismiss();
    expect(first.organizing.get()).toBe(false);
    expect(storage.getItem(ORGANIZE_DISMISSED_KEY)).toBe("1");
    first.settings.update((s) => ({ ...s, sidebarTabLimit: 2 }));
    expect(first.organizing.get()).toBe(false);

    // The page reloaded after a layout change: same run, same session storage.
    const reloaded = page(PENDING, storage);
    reloaded.status.update(() => ({ ready: true, repair: false }));
    expect(reloaded.organizing.get()).toBe(false);
    // A restart starts with empty session storage.
    const restarted = page(PENDING, memoryStorage());
    restarted.status.update(() => ({ ready: true, repair: false }));
    expect(restarted.organizing.get()).toBe(true);
  });

  it("opens when the library starts waiting for organizing while the page runs, once the layout operation ends", () => {
    const { status, settings, running, organizing } = page(library("pending", [], []), memoryStorage());
    status.update(() => ({ ready: true, repair: false }));
    expect(organizing.get()).toBe(false);
    running.update(() => true);
    settings.update((s) => ({ ...s, projects: [project("w", "Work")] }));
    expect(organizing.get()).toBe(false);
    running.update(() => false);
    expect(organizing.get()).toBe(true);
  });

  it("stays closed for the page when session storage refuses the choice", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const refusing = { getItem: () => null, setItem: () => { throw new Error("quota"); } } as unknown as Storage;
    const { status, settings, organizing, offer } = page(PENDING, refusing);
    status.update(() => ({ ready: true, repair: false }));
    offer.dismiss();
    settings.update((s) => ({ ...s, sidebarTabLimit: 3 }));
    expect(organizing.get()).toBe(false);
    expect(warn).toHaveBeenCalledOnce();
  });
});
