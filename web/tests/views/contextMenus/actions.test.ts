// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { createStateCell } from "../../../src/stores/activation";
import { NativeClientError } from "../../../src/platform/native";
import { call, runCall } from "../../../src/views/contextMenus/actions";
import { createMenuActions } from "../../../src/views/contextMenus/defaultActions";
import { doneFilesIn, libraryFacts } from "../../../src/views/contextMenus/stateFacts";

function setup(reveal: (path: string) => Promise<unknown> = async () => null) {
  const state = createStateCell<Record<string, unknown>>({ pinnedFiles: ["/a.md"], recentFiles: ["/a.md", "/b.md"] });
  const showError = vi.fn();
  const writeClipboard = vi.fn(async (_text: string) => {});
  const native = { revealInFileManager: vi.fn(reveal), openLocalResource: vi.fn(async () => null) };
  const history = { record: vi.fn() };
  const actions = createMenuActions({ native: native as never, writeClipboard, state, history, showError });
  return { state, showError, writeClipboard, native, history, actions };
}

describe("menu commands as this build carries them out", () => {
  it("shows a file through the core and reports nothing when it succeeds", async () => {
    const { actions, native, showError } = setup();
    await runCall(actions, call("reveal", "/lib/a.md"));
    expect(native.revealInFileManager).toHaveBeenCalledWith("/lib/a.md");
    expect(showError).not.toHaveBeenCalled();
  });

  it("opens a folder through the core, in the system's application for folders", async () => {
    const { actions, native, showError } = setup();
    await runCall(actions, call("openFolder", "/lib/Sub"));
    expect(native.openLocalResource).toHaveBeenCalledWith("/lib/Sub", false);
    expect(showError).not.toHaveBeenCalled();
  });

  // The core refuses paths outside the grants (and answers with a text); that must reach the user.
  it.each([
    ["a refusal text", "Access to the path was denied."],
    ["a coded error", { code: "access_denied", message: "The path is outside every granted folder." }],
  ])("shows %s from the core as an error, not as success", async (_, answer) => {
    const { actions, showError } = setup(() => Promise.reject(answer));
    await runCall(actions, call("reveal", "/etc/passwd"));
    expect(showError).toHaveBeenCalledWith(typeof answer === "string" ? answer : answer.message);
  });

  it("answers an unbuilt command with the not-available notice", async () => {
    const { actions, showError } = setup();
    await expect(actions.rename("/lib/a.md")).rejects.toMatchObject({ code: "unsupported", message: "Rename is not available in this build" });
    await runCall(actions, call("lock", "/lib/a.md"));
    expect(showError).toHaveBeenCalledWith("Lock with PIN is not available in this build");
    expect((await actions.archive([]).catch((error: unknown) => error)) instanceof NativeClientError).toBe(true);
  });

  it("edits the app-state lists through the state cell", async () => {
    const { actions, state } = setup();
    const seen = vi.fn();
    state.subscribe(seen);
    await runCall(actions, call("setPinned", ["/a.md"], false));
    await runCall(actions, call("removeFromRecent", ["/b.md"]));
    await runCall(actions, call("addToNext", ["/b.md"], "top"));
    expect(state.get()).toMatchObject({ pinnedFiles: [], recentFiles: ["/a.md"], nextFiles: ["/b.md"] });
    expect(seen).toHaveBeenCalledTimes(3);
    // Nothing to change: no change notice, so no save is scheduled.
    await runCall(actions, call("setPinned", ["/a.md"], false));
    expect(seen).toHaveBeenCalledTimes(3);
  });

  it("a Folder moved up or down is recorded for Undo with the order before; one already at the end records nothing", async () => {
    const { actions, state, history } = setup();
    const before = [{ id: "g1", filePaths: [] }, { id: "g2", filePaths: [] }];
    state.update((s) => ({ ...s, fileGroups: before }));
    await runCall(actions, call("moveCollection", "g2", -1));
    expect((state.get().fileGroups as { id: string }[]).map((group) => group.id)).toEqual(["g2", "g1"]);
    expect(history.record).toHaveBeenCalledWith(expect.objectContaining({ type: "groupMove", previousGroups: before }));
    await runCall(actions, call("moveCollection", "g2", -1));
    expect(history.record).toHaveBeenCalledTimes(1);
  });

  it("calls a command on the actions object itself", async () => {
    const { actions } = setup();
    class Host {
      copied: string[] = [];
      async copyText(text: string) {
        this.copied.push(text);
      }
    }
    const host = Object.assign(new Host(), { ...actions, copyText: Host.prototype.copyText });
    await runCall(host, call("copyText", "/x.md"));
    expect(host.copied).toEqual(["/x.md"]);
  });

  it("records Next changes for undo, and nothing when Next did not change", async () => {
    const { actions, history } = setup();
    await runCall(actions, call("addToNext", ["/a.md", "/b.md"], "bottom"));
    await runCall(actions, call("addToNext", ["/a.md", "/b.md"], "bottom"));
    await runCall(actions, call("removeFromNext", ["/a.md"]));
    await runCall(actions, call("removeFromNext", ["/a.md"]));
    expect(history.record.mock.calls).toEqual([
      [{ type: "nextFiles", snapshot: [], next: ["/a.md", "/b.md"] }, "Added to bottom of Next"],
      [{ type: "nextFiles", snapshot: ["/a.md", "/b.md"], next: ["/b.md"] }, "Removed from Next"],
    ]);
  });

  it("copies through the clipboard writer", async () => {
    const { actions, writeClipboard } = setup();
    await runCall(actions, call("copyText", "/lib/a.md"));
    expect(writeClipboard).toHaveBeenCalledWith("/lib/a.md");
  });
});

describe("facts read from the app state", () => {
  it("reads the lists, and the Inbox as the trays list it: its folder's documents, a Folder's among them, snoozed or not, and its links", () => {
    const inbox = { name: "Inbox", path: "/lib/Inbox", type: "folder", children: [
      { name: "new.md", path: "/lib/Inbox/new.md", type: "file" },
      { name: "claimed.md", path: "/lib/Inbox/claimed.md", type: "file" },
      { name: "photo.png", path: "/lib/Inbox/photo.png", type: "file" },
    ] };
    const state = {
      homeFolder: "/lib",
      fileTree: [{ name: "lib", path: "/lib", type: "folder", children: [inbox] }],
      fileGroups: [{ id: "g", name: "G", filePaths: ["/lib/Inbox/claimed.md"] }],
      pinnedFiles: ["/a.md", 7],
      favoriteFiles: "not a list",
      inboxSnoozes: { "/lib/Inbox/new.md": 50 },
      inboxLinks: ["/elsewhere/linked.md"],
    };
    const facts = libraryFacts(state, { selection: ["/a.md"], offers: { duplicate: true }, now: 10 });
    expect(facts).toMatchObject({
      pinnedFiles: ["/a.md"],
      favoriteFiles: [],
      inboxFiles: ["/lib/Inbox/claimed.md", "/elsewhere/linked.md", "/lib/Inbox/new.md"],
      inboxSnoozes: { "/lib/Inbox/new.md": 50 },
      selection: ["/a.md"],
      offers: { duplicate: true },
      focusedFolderId: null,
    });
    expect(libraryFacts({ ...state, homeFolder: null }, { selection: [] }).inboxFiles).toEqual([]);
  });

  it("names the Folders that still have their own linked board, not those whose board was retired", () => {
    const boards = [
      { id: "b-home", name: "Home", groupId: "g-home", columns: [] },
      { id: "b-old", name: "Old", groupId: "g-old", columns: [], archivedAt: "2026-01-01T00:00:00Z" },
      { id: "b-p", name: "Project", projectId: "p", columns: [] },
    ];
    expect(libraryFacts({ boards }, { selection: [] }).oldBoardFolderIds).toEqual(["g-home"]);
  });

  it("tells done documents from their loaded data", () => {
    expect(doneFilesIn({ "/a.md": { todoDone: true }, "/b.md": { todoDone: false }, "/c.md": {} })).toEqual(["/a.md"]);
  });
});
