// A document with a Resources folder is archived by a layout transaction;
// while a rename, a move, a lock change or a plain archive of it is still
// under way, the transaction is refused before anything is sent.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FrameController } from "../../../src/app/frameController";
import { NativeClient } from "../../../src/platform/native";
import { FakeShell, removeShell } from "../../platform/fakeShell";

const library = "/h/Documents/Velmar";
const plan = `${library}/Plan.md`;

const settle = async () => {
  for (let i = 0; i < 20; i += 1) await vi.advanceTimersByTimeAsync(50);
};

function answerDisk(shell: FakeShell) {
  shell.answers.set("plugin:path|resolve_directory", ({ directory }) => (directory === "AppConfig" ? "/c" : "/h"));
  shell.answers.set("take_pending_open_paths", () => ({ paths: [], dropped: 0 }));
  shell.answers.set("list_native_grants", () => ({ schemaVersion: 1, grants: [], defaultHome: library }));
  shell.answers.set("read_text_file_with_revision", ({ path }) => {
    if (path === plan) return { text: "# Plan\n", revision: "r1" };
    throw { code: "not_found", path };
  });
  shell.answers.set("read_directory_v2", ({ path }) =>
    path === library ? { name: "Velmar", path, type: "folder", entryToken: "t-lib", children: [{ name: "Plan.md", path: plan, type: "file", entryToken: "t-plan" }] } : { name: "x", path, type: "folder", children: [] },
  );
  shell.answers.set("path_exists_v2", () => false);
  shell.answers.set("create_directory_v2", () => null);
  shell.answers.set("locked_files_status", () => ({ unlocked: true }));
}

/** Ways the first operation holds the document, each waiting on the command named. */
const holders: [string, string, (frame: FrameController) => Promise<unknown>][] = [
  ["a rename", "rename_entry_v2", (frame) => frame.sidebar.renameTo(plan, "Other.md")],
  ["a move", "move_entry_v2", (frame) => frame.sidebar.moveToFolder(plan, `${library}/Inbox`)],
  ["a lock change", "locked_file_lock", (frame) => frame.lockedDocuments.lock(plan)],
  ["a plain archive", "move_entry_v2", (frame) => frame.files.archive.archive(plan)],
];

describe("archiving a document with Resources while a file operation holds it", () => {
  let shell!: FakeShell;
  beforeEach(() => {
    vi.useFakeTimers();
    shell = new FakeShell().install();
    vi.spyOn(console, "info").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    removeShell();
  });

  // A frame whose first call of `held` waits until `finish`, then fails.
  async function startHoldingBack(held: string) {
    answerDisk(shell);
    let finish!: () => void;
    const heldBack = new Promise<void>((resolve) => (finish = resolve));
    shell.answers.set(held, async () => {
      await heldBack;
      throw { code: "io_error", message: "held back, then refused" };
    });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    return { frame, stop, finish };
  }

  it.each(holders)("waits for %s to finish", async (_holder, held, first) => {
    const { frame, stop, finish } = await startHoldingBack(held);

    const running = first(frame);
    await settle();
    expect(shell.calls.some((call) => call.name === held)).toBe(true);

    expect(await frame.layout.operations.archiveDocument(plan)).toBe(false);
    expect(frame.notices.getState().errorToast?.message).toBe("Wait for the current file operation to finish before archiving this document.");
    // Refused before anything changed: no marker scan, no transaction.
    expect(shell.calls.map((call) => call.name)).not.toContain("scan_project_layout_markers");
    expect(frame.layout.runner.running).toBe(false);

    finish();
    await running;
    await settle();
    expect(frame.pathOperations.busy([plan])).toBe(false);
    stop();
  });

  it("drops a rename asked while a lock change of the same document runs, without a word", async () => {
    const { frame, stop, finish } = await startHoldingBack("locked_file_lock");

    const locking = frame.lockedDocuments.lock(plan);
    await settle();
    expect(await frame.sidebar.renameTo(plan, "Other.md")).toBeNull();
    expect(shell.calls.map((call) => call.name)).not.toContain("rename_entry_v2");
    expect(frame.notices.getState().errorToast).toBeNull();
    finish();
    await locking;
    stop();
  });
});
