import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentSet } from "../../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { droppedOpenRequestsText, startOpenedPaths, type OpenedPathsDeps } from "../../../src/app/nativeEvents";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { nativeClient } from "../../../src/platform/native";
import { FakeShell, removeShell } from "../../platform/fakeShell";

let shell: FakeShell;
let queue: unknown[];
let opened: string[];
let toasts: string[];
let repair: boolean;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  shell = new FakeShell().install();
  queue = [];
  opened = [];
  toasts = [];
  repair = false;
  // The core hands out what it queued and empties the queue.
  shell.answers.set("take_pending_open_paths", () => queue.shift() ?? []);
});
afterEach(removeShell);

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function start(activate: OpenedPathsDeps["activate"] = async (path) => void opened.push(path)) {
  return startOpenedPaths({
    takePendingOpenPaths: () => nativeClient.takePendingOpenPaths(),
    activate,
    showErrorToast: (text) => toasts.push(text),
    inRepair: () => repair,
  });
}

describe("opened paths", () => {
  it("opens paths queued before the page was ready, in order, one at a time", async () => {
    queue.push(["/docs/One.md", "/docs/Two.md", "/docs/Three.md"]);
    const running: string[] = [];
    start(async (path) => {
      running.push(path);
      expect(running).toHaveLength(1);
      for (let tick = 0; tick < 5; tick += 1) await Promise.resolve();
      opened.push(path);
      running.pop();
    });
    await vi.waitFor(() => expect(opened).toEqual(["/docs/One.md", "/docs/Two.md", "/docs/Three.md"]));
  });

  it("opens them in the document set as the system asked", async () => {
    const files = new MemoryFiles();
    for (const name of ["One", "Two", "Three"]) files.put(`/docs/${name}.md`, name);
    const store = new DocumentStore(files, documentCodec);
    const set = new DocumentSet({
      store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: (text) => toasts.push(text), forgetFile: () => undefined,
      handleExternalDocumentChange: () => undefined,
    });
    queue.push(["/docs/One.md", "/docs/Two.md", "/docs/Three.md"]);
    start((path) => set.requestDocumentActivation({ path, source: "os" }));
    await vi.waitFor(() => expect(set.state.get().activeFile).toBe("/docs/Three.md"));
    expect(set.state.get().openFiles.map((entry) => entry.content)).toEqual(["One", "Two", "Three"]);
    expect(set.state.get().history.entries).toEqual(["/docs/One.md", "/docs/Two.md", "/docs/Three.md"]);
    expect(toasts).toEqual([]);
  });

  it("takes the queue again on every event, after the step before it", async () => {
    start();
    await settle();
    queue.push(["/docs/Later.md"]);
    shell.emit("open-paths-requested", null);
    await vi.waitFor(() => expect(opened).toEqual(["/docs/Later.md"]));
    expect(shell.calls.filter((call) => call.name === "take_pending_open_paths")).toHaveLength(2);
  });

  it.each([
    [1, "One OS file-open request was dropped because the queue was full."],
    [3, "3 OS file-open requests were dropped because the queue was full."],
  ])("reports %i dropped request(s) and opens the rest", async (dropped, text) => {
    expect(droppedOpenRequestsText(dropped)).toBe(text);
    queue.push({ paths: ["/docs/Kept.md"], dropped });
    start();
    await vi.waitFor(() => expect(opened).toEqual(["/docs/Kept.md"]));
    expect(toasts).toEqual([text]);
  });

  it("goes on with the other paths when one fails to open", async () => {
    queue.push(["/docs/Bad.md", "/docs/Good.md"]);
    start(async (path) => {
      if (path === "/docs/Bad.md") throw new Error("no");
      opened.push(path);
    });
    await vi.waitFor(() => expect(opened).toEqual(["/docs/Good.md"]));
    expect(toasts).toEqual(["Velmar received a file-open request but could not open the file."]);
  });

  it("still takes the queue when listening fails", async () => {
    shell.fail("plugin:event|listen", "not allowed");
    queue.push(["/docs/One.md"]);
    start();
    await vi.waitFor(() => expect(opened).toEqual(["/docs/One.md"]));
    expect(console.error).toHaveBeenCalledWith("Failed to listen for OS-opened files:", "not allowed");
  });

  it("takes nothing until start-up has reopened the last document, then everything queued", async () => {
    let reopened!: () => void;
    queue.push(["/docs/One.md"]);
    startOpenedPaths({
      takePendingOpenPaths: () => nativeClient.takePendingOpenPaths(),
      activate: async (path) => void opened.push(path),
      showErrorToast: (text) => toasts.push(text),
      inRepair: () => repair,
      initialOpenDone: new Promise<void>((resolve) => (reopened = resolve)),
    });
    await settle();
    shell.emit("open-paths-requested", null);
    await settle();
    expect(shell.calls.map((call) => call.name)).not.toContain("take_pending_open_paths");
    reopened();
    await vi.waitFor(() => expect(opened).toEqual(["/docs/One.md"]));
  });

  it("takes nothing in repair", async () => {
    repair = true;
    queue.push(["/docs/One.md"]);
    start();
    await settle();
    expect(shell.calls.map((call) => call.name)).not.toContain("take_pending_open_paths");
  });

  it("removes a listener whose registration finishes after stopping", async () => {
    let answer: (id: number) => void = () => undefined;
    shell.answers.set("plugin:event|listen", () => new Promise<number>((resolve) => (answer = resolve)));
    const stop = start();
    stop();
    answer(7);
    await settle();
    expect(shell.calls.at(-1)).toEqual({ name: "plugin:event|unlisten", args: { event: "open-paths-requested", eventId: 7 } });
    expect(shell.calls.map((call) => call.name)).not.toContain("take_pending_open_paths");
  });
});
