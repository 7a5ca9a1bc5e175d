import { describe, expect, it } from "vitest";
import { boardShowing, checkNewName, folderHolding, placeInFolder, placeInProject, proposeFreeName } from "../../../src/app/layoutOperations/documentPlacement";

type Rec = Record<string, any>;
const state = (): Rec => ({
  fileGroups: [
    { id: "a", folderPath: "/l/P/A -- Folder", filePaths: ["/l/P/A -- Folder/x.md", "/l/P/A -- Folder/y.md"] },
    { id: "b", folderPath: "/l/P/B -- Folder", filePaths: ["/l/P/B -- Folder/z.md"] },
  ],
  boards: [{ id: "board-a", name: "A board", groupId: "a", columns: [{ filePaths: ["/l/P/B -- Folder/x.md"], cardOrder: [{ kind: "file", filePath: "/l/P/B -- Folder/x.md" }] }] }],
  expandedGroups: [],
});

describe("placing a moved document", () => {
  // The saved state is remapped first: the moved document already carries its new path in its old Folder's list.
  const remapped = (): Rec => {
    const s = state();
    s.fileGroups[0].filePaths[0] = "/l/P/B -- Folder/x.md";
    return s;
  };

  it("puts it at the index in the target Folder, takes it out of the source Folder and its board, and expands the target", () => {
    const next = placeInFolder(remapped(), "/l/P/B -- Folder/x.md", "b", 0) as Rec;
    expect(next.fileGroups[1].filePaths).toEqual(["/l/P/B -- Folder/x.md", "/l/P/B -- Folder/z.md"]);
    expect(next.fileGroups[0].filePaths).toEqual(["/l/P/A -- Folder/y.md"]);
    expect(next.boards[0].columns[0]).toEqual({ filePaths: [], cardOrder: [] });
    expect(next.expandedGroups).toEqual(["b"]);
  });

  it.each([
    ["an unknown Folder", "/l/P/B -- Folder/x.md", "nope", "Folder nope does not exist."],
    ["a destination outside the Folder", "/l/P/x.md", "b", "The moved file destination must be inside its target Folder."],
  ])("refuses %s", (_, path, folder, message) => {
    expect(() => placeInFolder(remapped(), path, folder)).toThrow(message);
  });

  it("refuses a move within one Folder", () => {
    const s = state();
    s.fileGroups[1].filePaths.push("/l/P/B -- Folder/x.md");
    s.fileGroups[0].filePaths.shift();
    expect(() => placeInFolder(s, "/l/P/B -- Folder/x.md", "b")).toThrow("A Folder move requires two different Folders.");
  });

  it("into a Project: the top level only, and out of every Folder", () => {
    const s = remapped();
    s.fileGroups[0].filePaths[0] = "/l/P/x.md";
    expect((placeInProject(s, "/l/P/x.md", "/l/P") as Rec).fileGroups[0].filePaths).toEqual(["/l/P/A -- Folder/y.md"]);
    expect(() => placeInProject(s, "/l/P/A -- Folder/x.md", "/l/P")).toThrow("The moved file must land at the top level of its Project.");
  });

  it("finds the Folder holding a document and the board that shows it", () => {
    expect(folderHolding(state(), "/l/P/A -- Folder/y.md")).toEqual({ id: "a", index: 1 });
    expect(folderHolding(state(), "/l/other.md")).toBeNull();
    expect(boardShowing(state(), "a", "/l/P/B -- Folder/x.md")).toBe("A board");
    expect(boardShowing(state(), "a", "/l/P/A -- Folder/y.md")).toBeNull();
  });
});

describe("names offered when the destination has one", () => {
  const now = () => new Date(1234);
  it("numbers from 2, dropping a number the stem already has, and falls back to the time", async () => {
    expect(await proposeFreeName("Plan.md", async () => false, now)).toBe("Plan 2.md");
    expect(await proposeFreeName("Plan 2.md", async (n) => n === "Plan 2.md", now)).toBe("Plan 3.md");
    expect(await proposeFreeName("Plan.md", async () => true, now)).toBe("Plan 1234.md");
  });

  it.each([
    ["", "Enter a file name."],
    ["a/b.md", "File names can't contain “/”."],
    [".hidden.md", "File names can't start with a dot."],
    ["Plan.txt", "Keep the .md extension."],
    ["Taken.md", "“Taken.md” is also taken. Try another name."],
    ["Free.md", null],
  ])("checks %j", async (name, problem) => {
    expect(await checkNewName(name, "Plan.md", async (n) => n === "Taken.md")).toBe(problem);
  });
});
