// @vitest-environment node
import { describe, expect, it } from "vitest";
import { WEEKDAYS } from "../../../src/model/appState";
import { libraryMenu } from "../../../src/views/contextMenus/libraryMenu";
import type { LibraryTarget } from "../../../src/views/contextMenus/targets";
import { ALPHA, BETA, DEEP, entryAt, facts, IDEAS, itemAt, labels, LOOSE, NOTES, outline, SET_ALARM, week } from "./fixtures";

const file = (path: string, extra: Partial<Extract<LibraryTarget, { kind: "file" }>> = {}): LibraryTarget => ({ kind: "file", path, ...extra });
const DAYS = [...WEEKDAYS];

describe("file tree menu", () => {
  it("lists a Markdown file's entries in order", () => {
    const model = libraryMenu(file("/lib/Alpha/plan.md"), facts({ offers: { showInProject: true } }));
    expect(model.label).toBe("File actions");
    expect(outline(model.entries)).toEqual([
      "Open Folder",
      "Show in file manager",
      "Show in Project",
      "Copy File Path",
      "Copy Folder Path",
      "Rename",
      "Share online…",
      "Lock with PIN…",
      { "Add to Next": ["Top", "Bottom"] },
      "Add to Inbox",
      SET_ALARM,
      "Favorite",
      "Mark as Done",
      { "Add to Folder": ["[New folder...]", "Notes", "Deep", "Ideas", "Loose"] },
      // Its own Project is left out; names sort without case or accents, numbers by value.
      { "Link to Projects…": ["✓ beta", "echo 9", "Écho 10"] },
      { "Add to Planner": DAYS },
      "Pin",
      "Archive",
      "Remove from Sidebar",
    ]);
    expect(itemAt(model, "Copy Folder Path").call).toEqual({ command: "copyText", args: ["/lib/Alpha/plan"] });
    expect(itemAt(model, "Open Folder").call).toEqual({ command: "openFolder", args: ["/lib/Alpha"] });
  });

  // Which Folder entries a file gets depends on how many Folders' folders hold it.
  it.each([
    ["in no Folder's folder", "/lib/Alpha/plan.md", ["Add to Folder"]],
    ["in one Folder's folder", "/lib/Alpha/Notes/a.md", ["Move to Folder…", "Move to Project…"]],
    ["in two Folders' folders", "/lib/Alpha/Notes/Deep/d.md", []],
  ])("a file %s shows %j", (_, path, expected) => {
    const shown = labels(libraryMenu(file(path), facts()));
    expect(shown.filter((label) => ["Add to Folder", "Move to Folder…", "Move to Project…"].includes(label))).toEqual(expected);
  });

  it("moves a file between Folders' folders, naming each by its Project", () => {
    const gone = { id: "g-gone", name: "Orphan", folderPath: "/lib/Orphan", projectId: "p-gone", filePaths: [] };
    const model = libraryMenu(file("/lib/Alpha/Notes/a.md"), facts({ folders: [NOTES, DEEP, IDEAS, LOOSE, gone] }));
    expect(outline([entryAt(model, "Move to Folder…")])).toEqual([{ "Move to Folder…": ["Deep — Alpha", "Ideas — Velmar", "Orphan — Unknown Project"] }]);
    expect(itemAt(model, "Move to Folder…", "Ideas — Velmar").call).toEqual({ command: "moveToFolder", args: [["/lib/Alpha/Notes/a.md"], NOTES.id, IDEAS.id] });
    // Only Projects with a folder, no root, the Folder's Project checked.
    expect(outline([entryAt(model, "Move to Project…")])).toEqual([{ "Move to Project…": ["✓ Alpha", "beta", "echo 9"] }]);
  });

  it.each([
    ["no Folders at all", [], "/lib/Alpha/plan.md", "Add to Folder", ["[New folder...]", "No folders yet"]],
    ["no other Folder with a folder", [IDEAS, LOOSE], "/lib/Ideas/i.md", "Move to Folder…", ["No other folders"]],
  ])("with %s the Folder submenu says so", (_, folders, path, submenu, expected) => {
    expect(outline([entryAt(libraryMenu(file(path), facts({ folders })), submenu)])).toEqual([{ [submenu]: expected }]);
  });

  it("checks the Folders that list the file", () => {
    const model = libraryMenu(file("/elsewhere/x.md"), facts());
    expect(outline([entryAt(model, "Add to Folder")])).toEqual([{ "Add to Folder": ["[New folder...]", "Notes", "Deep", "Ideas", "✓ Loose"] }]);
    expect(itemAt(model, "Add to Folder", "Loose").call).toEqual({ command: "toggleFolderMembership", args: [LOOSE.id, "/elsewhere/x.md"] });
  });

  it.each([
    ["a locked .markdown.mdlock", "/lib/n/Plan.markdown.mdlock", { lock: "Remove Lock", share: false, folderPath: "/lib/n/Plan.markdown", alarm: false }],
    ["a locked .mdlock", "/lib/n/Plan.mdlock", { lock: "Remove Lock", share: false, folderPath: "/lib/n/Plan", alarm: false }],
    ["a .markdown file", "/lib/n/Plan.markdown", { lock: "Lock with PIN…", share: true, folderPath: "/lib/n/Plan", alarm: true }],
    ["a .MD file", "/lib/n/Plan.MD", { lock: "Lock with PIN…", share: true, folderPath: "/lib/n/Plan", alarm: true }],
  ])("%s gets its lock, share and copy entries", (_, path, expected) => {
    const model = libraryMenu(file(path), facts());
    const shown = labels(model);
    expect(shown.filter((label) => label === "Remove Lock" || label === "Lock with PIN…")).toEqual([expected.lock]);
    expect(shown.includes("Share online…")).toBe(expected.share);
    expect(shown.includes("Set alarm")).toBe(expected.alarm);
    expect(shown).toContain("Add to Next");
    expect(itemAt(model, "Copy Folder Path").call.args).toEqual([expected.folderPath]);
  });

  it("gives a file that is not a document no document entries", () => {
    const shown = labels(libraryMenu(file("/lib/Alpha/report.pdf"), facts()));
    for (const label of ["Copy Folder Path", "Share online…", "Lock with PIN…", "Remove Lock", "Add to Next", "Favorite"]) expect(shown).not.toContain(label);
    expect(shown).toContain("Copy File Path");
  });

  it("acts on the whole selection when the right-clicked file is part of it, else on the file alone", () => {
    const selection = ["/lib/a.md", "/lib/b.md", "/lib/c.md"];
    const inside = libraryMenu(file("/lib/b.md"), facts({ selection }));
    expect(itemAt(inside, "Add to Next", "Top").call).toEqual({ command: "addToNext", args: [selection, "top"] });
    expect(itemAt(inside, "Favorite").call).toEqual({ command: "setFavorite", args: [selection, true] });
    expect(labels(inside)).toContain("Remove 3 items from Sidebar");
    const outside = libraryMenu(file("/lib/d.md"), facts({ selection }));
    expect(itemAt(outside, "Add to Next", "Bottom").call).toEqual({ command: "addToNext", args: [["/lib/d.md"], "bottom"] });
    expect(labels(outside)).toContain("Remove from Sidebar");
  });

  it("counts only documents of the selection in the lists block", () => {
    const model = libraryMenu(file("/lib/a.md"), facts({ selection: ["/lib/a.md", "/lib/photo.png", "/lib/s.mdlock"] }));
    expect(itemAt(model, "Add to Inbox").call.args).toEqual([["/lib/a.md", "/lib/s.mdlock"]]);
    expect(itemAt(model, "Set alarm", "In 5 minutes").call.args).toEqual([["/lib/a.md"], new Date(2026, 2, 12, 10, 5).getTime()]);
  });

  describe("lists block conditions", () => {
    const selection = ["/lib/a.md", "/lib/b.md"];
    it.each([
      ["neither listed", {}, ["Add to Next", "Add to Inbox", "Set alarm", "Favorite"]],
      ["one in Next", { nextFiles: ["/lib/b.md"] }, ["Add to Next", "Remove from Next", "Add to Inbox", "Set alarm", "Favorite"]],
      ["one in the Inbox", { inboxFiles: ["/lib/a.md"] }, ["Add to Next", "Add to Inbox", "Remove from Inbox", "Snooze", "Set alarm", "Favorite"]],
      ["both in the Inbox, one snoozed", { inboxFiles: selection, inboxSnoozes: { "/lib/a.md": 1_900_000_000_000 } }, ["Add to Next", "Remove from Inbox", "Snooze", "Unsnooze", "Set alarm", "Favorite"]],
      ["one with an alarm", { alarmFiles: ["/lib/a.md"] }, ["Add to Next", "Add to Inbox", "Change alarm", "Favorite"]],
    ])("%s", (_, lists, expected) => {
      const shown = labels(libraryMenu(file("/lib/a.md", { list: "pinned" }), facts({ selection, ...lists })));
      expect(shown.slice(shown.indexOf("Add to Next"), shown.indexOf("Unpin"))).toEqual(expected);
    });

    it("hints the wake time only for one snoozed file", () => {
      const at = new Date(2030, 2, 8, 15, 0).getTime();
      const one = libraryMenu(file("/lib/a.md"), facts({ inboxFiles: ["/lib/a.md"], inboxSnoozes: { "/lib/a.md": at } }));
      expect(itemAt(one, "Unsnooze").hint).toMatch(/8/);
      const two = libraryMenu(file("/lib/a.md"), facts({ selection, inboxFiles: selection, inboxSnoozes: { "/lib/a.md": at } }));
      expect(itemAt(two, "Unsnooze").hint).toBeUndefined();
    });

    it.each([
      ["all favourites: checked, and choosing clears them", selection, true, false],
      ["some favourites: unchecked, and choosing sets all", ["/lib/a.md"], false, true],
    ])("Favorite with %s", (_, favoriteFiles, checked, next) => {
      const entry = itemAt(libraryMenu(file("/lib/a.md"), facts({ selection, favoriteFiles })), "Favorite");
      expect(entry.checked).toBe(checked);
      expect(entry.call).toEqual({ command: "setFavorite", args: [selection, next] });
    });
  });

  it("marks done or not done, pins or unpins", () => {
    const path = "/lib/Alpha/plan.md";
    expect(labels(libraryMenu(file(path), facts({ doneFiles: [path], pinnedFiles: [path] })))).toEqual(expect.arrayContaining(["Mark as Not Done", "Unpin"]));
    expect(itemAt(libraryMenu(file(path), facts()), "Pin").call).toEqual({ command: "setPinned", args: [[path], true] });
  });

  it("checks the undated week's days that plan the file", () => {
    const path = "/lib/Alpha/plan.md";
    const model = libraryMenu(file(path), facts({ plannerAssignments: week({ Tuesday: { filePaths: [path] }, Friday: { filePaths: ["/other.md"] } }) }));
    const days = entryAt(model, "Add to Planner");
    expect(outline([days])).toEqual([{ "Add to Planner": DAYS.map((day) => (day === "Tuesday" ? `✓ ${day}` : day)) }]);
    expect(itemAt(model, "Add to Planner", "Tuesday")).toMatchObject({ call: { command: "togglePlannedFile", args: [path, "Tuesday"] }, keepOpen: "withCommand" });
  });

  it("offers removal from Recent for a Recent row", () => {
    const shown = labels(libraryMenu(file("/lib/a.md", { list: "recent" }), facts()));
    expect(shown.at(-1)).toBe("Remove from Recent");
    expect(shown).not.toContain("Remove from Sidebar");
  });

  describe("folders", () => {
    it("a Project's folder opens its overview and makes Folders in it", () => {
      const model = libraryMenu({ kind: "folder", path: ALPHA.folderPath }, facts({ folderColors: { [ALPHA.folderPath]: "#98C379" } }));
      expect(outline(model.entries).slice(0, 3)).toEqual([
        "Open Overview",
        "New Folder",
        "Folder color: No color, Folder color #E06C75, Folder color #D19A66, Folder color #E5C07B, [Folder color #98C379], Folder color #56B6C2, Folder color #61AFEF, Folder color #C678DD, Folder color #BE5046",
      ]);
      expect(itemAt(model, "New Folder").call).toEqual({ command: "newCollection", args: [ALPHA.id] });
      // Its own Project is not offered for linking.
      expect(outline([entryAt(model, "Link to Projects…")])).toEqual([{ "Link to Projects…": ["beta", "echo 9", "Écho 10"] }]);
    });

    it("a Project folder without an overview offers only New Folder", () => {
      expect(labels(libraryMenu({ kind: "folder", path: BETA.folderPath }, facts())).slice(0, 2)).toEqual(["New Folder", "Open Folder"]);
    });

    it("another folder makes files and folders inside it, with no colour marked", () => {
      const model = libraryMenu({ kind: "folder", path: "/lib/Alpha/Drafts" }, facts());
      expect(outline(model.entries).slice(0, 3)).toEqual(["New File", "New Folder", expect.stringMatching(/^Folder color: \[No color\],/)]);
      expect(itemAt(model, "New File").call).toEqual({ command: "newFile", args: ["/lib/Alpha/Drafts"] });
      expect(outline([entryAt(model, "Link to Projects…")])).toEqual([{ "Link to Projects…": ["✓ beta", "echo 9", "Écho 10"] }]);
      for (const label of ["Copy File Path", "Add to Next", "Pin", "Archive", "Add to Planner", "Move to Project…"]) expect(labels(model)).not.toContain(label);
    });

    it.each([
      ["allowed", {}, ["✓ Velmar root", "—", "Alpha", "beta", "echo 9", "Écho 10"]],
      ["not allowed", { projectRoot: false }, ["Alpha", "beta", "echo 9", "Écho 10"]],
    ])("a folder that is one Folder's folder moves that Folder, the root %s", (_, offers, expected) => {
      const model = libraryMenu({ kind: "folder", path: IDEAS.folderPath }, facts({ offers }));
      expect(outline([entryAt(model, "Move to Project…")])).toEqual([{ "Move to Project…": expected }]);
      expect(itemAt(model, "Move to Project…", "beta").call).toEqual({ command: "moveFolderToProject", args: [IDEAS.id, BETA.id] });
    });

    it("says when there are no Projects to link", () => {
      expect(outline([entryAt(libraryMenu({ kind: "folder", path: "/x" }, facts({ projects: [] })), "Link to Projects…")])).toEqual([{ "Link to Projects…": ["No projects yet"] }]);
      expect(outline([entryAt(libraryMenu({ kind: "folder", path: ALPHA.folderPath }, facts({ projects: [ALPHA] })), "Link to Projects…")])).toEqual([
        { "Link to Projects…": ["No other projects"] },
      ]);
    });
  });
});

describe("pinned file menu", () => {
  it("lists its entries", () => {
    const model = libraryMenu(file("/lib/a.md", { list: "pinned" }), facts({ offers: { showInProject: true } }));
    expect(model.label).toBe("Pinned file actions");
    expect(outline(model.entries)).toEqual([
      "Show in Project", "Copy File Path", "Copy Folder Path", "Share online…", "Lock with PIN…",
      { "Add to Next": ["Top", "Bottom"] }, "Add to Inbox", SET_ALARM, "Favorite", "Unpin",
    ]);
  });
});

describe("Folder file menu", () => {
  const target = (path: string) => file(path, { list: "folder", folderId: NOTES.id });

  it("lists a single file's entries", () => {
    const model = libraryMenu(target("/lib/Alpha/Notes/a.md"), facts({ offers: { duplicate: true } }));
    expect(model.label).toBe("Folder file actions");
    expect(outline(model.entries)).toEqual([
      "Show in file manager", "Show in Project", "Copy File Path", "Copy Folder Path", "Rename", "Duplicate", "Share online…", "Lock with PIN…",
      { "Add to Next": ["Top", "Bottom"] }, "Add to Inbox", SET_ALARM, "Favorite",
      "Archive", "Pin", "Mark as Done",
      { "Link to Projects…": ["beta", "echo 9", "Écho 10"] },
      "Add to Planner",
      { "Move to Folder": ["Deep", "Ideas", "Loose"] },
      { "Move to Project…": ["✓ Alpha", "beta", "echo 9"] },
      "Remove from Folder",
    ]);
  });

  it("plans the one file on a day asked in the Add to planner dialog", () => {
    expect(itemAt(libraryMenu(target("/lib/Alpha/Notes/a.md"), facts()), "Add to Planner").call).toEqual({ command: "planFile", args: ["/lib/Alpha/Notes/a.md"] });
  });

  it("names the count and acts on every selected file", () => {
    const selection = NOTES.filePaths;
    const model = libraryMenu(target("/lib/Alpha/Notes/b.md"), facts({ selection, pinnedFiles: ["/lib/Alpha/Notes/a.md"], doneFiles: selection }));
    expect(labels(model)).toEqual([
      "Add to Next", "Add to Inbox", "Set alarm", "Favorite",
      "Archive 3 files", "Pin 3 files", "Mark as Not Done 3 files", "Move 3 files to Folder", "Remove 3 files from Folder",
    ]);
    // Pinning touches only the files not pinned yet; undoing done covers all.
    expect(itemAt(model, "Pin 3 files").call).toEqual({ command: "setPinned", args: [["/lib/Alpha/Notes/b.md", "/lib/Alpha/Notes/c.md"], true] });
    expect(itemAt(model, "Mark as Not Done 3 files").call).toEqual({ command: "setDone", args: [selection, false] });
    expect(itemAt(model, "Move 3 files to Folder", "Ideas").call).toEqual({ command: "moveToFolder", args: [selection, NOTES.id, IDEAS.id] });
    expect(itemAt(model, "Remove 3 files from Folder").call).toEqual({ command: "removeFromFolder", args: [NOTES.id, selection] });
  });

  it("unpins all when all are pinned", () => {
    const selection = NOTES.filePaths;
    expect(itemAt(libraryMenu(target("/lib/Alpha/Notes/a.md"), facts({ selection, pinnedFiles: selection })), "Unpin 3 files").call).toEqual({
      command: "setPinned",
      args: [selection, false],
    });
  });

  it("offers Move to Project only for a file inside the Folder's own folder", () => {
    expect(labels(libraryMenu(target("/elsewhere/y.md"), facts()))).not.toContain("Move to Project…");
  });

  it("says when there is no other Folder", () => {
    expect(outline([entryAt(libraryMenu(target("/lib/Alpha/Notes/a.md"), facts({ folders: [NOTES] })), "Move to Folder")])).toEqual([{ "Move to Folder": ["No other folders"] }]);
  });
});

describe("Folder header menu", () => {
  const header = (folderId: string): LibraryTarget => ({ kind: "collection", folderId });

  it("lists its entries", () => {
    const model = libraryMenu(header(NOTES.id), facts({ offers: { shareCollection: true }, oldBoardFolderIds: [NOTES.id] }));
    expect(model.label).toBe("Folder actions");
    expect(outline(model.entries)).toEqual([
      "Share online…", "Add to Today", { "Add to Planner": DAYS }, "—",
      "New Folder", "Show only this Folder on Board", "Open old Folder Board", "Show in file manager", "—",
      { "Move to Project…": ["Velmar root", "—", "✓ Alpha", "beta", "echo 9", "Écho 10"] },
      { "Link to Projects…": ["beta", "echo 9", "Écho 10"] }, "—",
      "Focus", "Rename",
      { "Folder Color": [expect.stringMatching(/^Folder Color: Folder color #E06C75,/)] }, "—",
      "Move Up (disabled)", "Move Down", "—",
      "Disconnect Folder",
    ]);
    expect(itemAt(model, "Show in file manager").call).toEqual({ command: "revealCollection", args: [NOTES.id] });
  });

  it("shows a Folder without a folder yet in the file manager too: its folder is made first", () => {
    expect(itemAt(libraryMenu(header(LOOSE.id), facts()), "Show in file manager").call).toEqual({ command: "revealCollection", args: [LOOSE.id] });
  });

  it("an empty Folder at the end, focused, with a colour", () => {
    const deep = { ...DEEP, color: "#61AFEF" };
    const model = libraryMenu(header(deep.id), facts({ folders: [IDEAS, deep], focusedFolderId: deep.id }));
    const shown = labels(model);
    expect(shown).toEqual(expect.arrayContaining(["Archive", "Show All Folders", "Move Up", "Move Down"]));
    expect(itemAt(model, "Move Down").disabled).toBe(true);
    expect(itemAt(model, "Move Up").disabled).toBe(false);
    expect(itemAt(model, "Show All Folders").call).toEqual({ command: "focusCollection", args: [null] });
    const colors = entryAt(model, "Folder Color");
    expect(outline([colors])).toEqual([{ "Folder Color": [expect.stringContaining("[Folder color #61AFEF]"), "Clear Color"] }]);
    const swatches = colors.kind === "submenu" ? colors.entries[0] : undefined;
    expect(swatches).toMatchObject({ kind: "swatches", custom: { label: "Custom color", value: "#61AFEF", submit: { command: "setCollectionColor", args: [DEEP.id] } } });
    // No Project folder holds Deep's folder here, but it has its Project: linking leaves that one out.
    expect(outline([entryAt(model, "Link to Projects…")])).toEqual([{ "Link to Projects…": ["beta", "echo 9", "Écho 10"] }]);
  });

  it("archives only an empty Folder and starts the custom colour at the first swatch", () => {
    const model = libraryMenu(header(IDEAS.id), facts());
    expect(labels(model)).not.toContain("Archive");
    expect(labels(model)).not.toContain("Open old Folder Board");
    const colors = entryAt(model, "Folder Color");
    expect(colors.kind === "submenu" && colors.entries[0]).toMatchObject({ custom: { value: "#E06C75" } });
    expect(outline([colors])).toEqual([{ "Folder Color": [expect.not.stringContaining("[")] }]);
  });

  it("checks the days that plan the Folder", () => {
    const model = libraryMenu(header(IDEAS.id), facts({ plannerAssignments: week({ Sunday: { collections: [{ id: "c", kind: "group", targetId: IDEAS.id }] } }) }));
    expect(itemAt(model, "Add to Planner", "Sunday")).toMatchObject({ checked: true, call: { command: "togglePlannedCollection", args: ["group", IDEAS.id, "Sunday"] } });
    expect(itemAt(model, "Add to Planner", "Monday").checked).toBe(false);
  });

  it("shows nothing for a Folder that no longer exists", () => {
    expect(libraryMenu(header("g-missing"), facts()).entries).toEqual([]);
  });
});
