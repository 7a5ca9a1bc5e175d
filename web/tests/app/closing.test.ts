// @vitest-environment node
import { describe, expect, it, vi, beforeEach } from "vitest";
import { CLOSE_FAILED_TOAST, CloseGuard, type CloseGuardDeps } from "../../src/app/closeGuard";
import { mergeCloseFailures } from "../../src/app/closeFailures";
import { recoveryFileName, saveRecoveryCopies } from "../../src/app/recoveryCopies";
import { NativeClientError } from "../../src/platform/native";

type Handler = (event: { preventDefault(): void }) => Promise<void>;

function setup(overrides: Partial<CloseGuardDeps> = {}, queueFailures: { path: string; error: Error; attempt: number; content: string }[] = []) {
  let handler: Handler | undefined;
  const close = vi.fn(async () => undefined);
  const dialog = vi.fn();
  const toasts: string[] = [];
  const deps: CloseGuardDeps = {
    window: { close, onCloseRequested: async (h: unknown) => ((handler = h as Handler), () => undefined) } as never,
    queue: { flushAll: vi.fn(async () => undefined), retryFailures: vi.fn(async () => undefined), getFailures: () => queueFailures },
    documents: { flushAll: vi.fn(async () => undefined), retryFailures: vi.fn(async () => undefined), getFailures: () => [] },
    isRepair: () => false,
    appStateSavingPaused: () => false,
    appStatePath: () => "/c/appstate.json",
    saveAppState: vi.fn(async () => undefined),
    flushChatDrafts: async () => undefined,
    flushIconCache: async () => undefined,
    persistTracker: async () => undefined,
    showErrorToast: (text) => toasts.push(text),
    openFailureDialog: dialog,
    ...overrides,
  };
  const guard = new CloseGuard(deps);
  const request = async () => {
    await guard.install();
    const prevent = vi.fn();
    await handler!({ preventDefault: prevent });
    return prevent;
  };
  return { guard, deps, close, dialog, toasts, request };
}

describe("close guard", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));

  it("flushes documents and app state, then closes the window itself", async () => {
    const t = setup();
    const prevent = await t.request();
    expect(prevent).toHaveBeenCalled();
    expect(t.deps.documents.flushAll).toHaveBeenCalled();
    expect(t.deps.saveAppState).toHaveBeenCalled();
    expect(t.close).toHaveBeenCalledTimes(1);
    expect(t.guard.closingItself).toBe(true);
  });

  it.each([
    ["in repair", { isRepair: () => true }],
  ])("lets the window close unguarded %s", async (_name, overrides) => {
    const t = setup(overrides);
    const prevent = await t.request();
    expect(prevent).not.toHaveBeenCalled();
    expect(t.deps.saveAppState).not.toHaveBeenCalled();
  });

  it("does not count paused app-state saving as a failure", async () => {
    const t = setup({ appStateSavingPaused: () => true });
    await t.request();
    expect(t.deps.saveAppState).not.toHaveBeenCalled();
    expect(t.close).toHaveBeenCalled();
  });

  it("stays open with the failure dialog when something could not be written", async () => {
    const t = setup(
      {
        saveAppState: async () => {
          throw new Error("App state could not be written.");
        },
        persistTracker: async () => {
          throw new Error("nope");
        },
      },
      [{ path: "/w/Tracker.md", error: new Error("denied"), attempt: 1, content: "x" }],
    );
    await t.request();
    expect(t.close).not.toHaveBeenCalled();
    expect(t.toasts).toEqual([CLOSE_FAILED_TOAST]);
    const record = t.dialog.mock.calls[0][0];
    expect(record.confirmDiscard).toBe(false);
    expect(record.failures.map((f: { path: string }) => f.path)).toEqual(["/w/Tracker.md", "/c/appstate.json", "Tracker.md"]);
  });

  // Saves that never reached the queue (an app state held back by a folder
  // check, the Tracker, the chat drafts) are run again by Retry itself.
  it.each([
    ["the app state", "saveAppState", "/c/appstate.json"],
    ["the Tracker", "persistTracker", "Tracker.md"],
    ["the chat drafts", "flushChatDrafts", "AI chat drafts"],
  ] as const)("Retry saves %s again and closes only once it is written", async (_name, key, path) => {
    let refusals = 2;
    const step = vi.fn(async () => {
      if (refusals-- > 0) throw new Error("not yet");
    });
    const t = setup({ [key]: step });
    await t.request();
    expect(t.dialog.mock.calls[0][0].failures.map((f: { path: string }) => f.path)).toEqual([path]);
    const still = await t.guard.retry();
    expect(still?.failures.map((f) => f.path)).toEqual([path]);
    expect(t.close).not.toHaveBeenCalled();
    expect(await t.guard.retry()).toBeNull();
    expect(step).toHaveBeenCalledTimes(3);
    expect(t.close).toHaveBeenCalledTimes(1);
  });

  it("merges store and queue failures per path, the store's text winning", () => {
    const err = new Error("x");
    expect(
      mergeCloseFailures(
        [{ path: "/b.md", error: err, content: "queued" }, { path: "/a.md", error: err, content: "a" }],
        [{ path: "/b.md", error: err, content: "store" }],
        [{ path: "/a.md", error: err, content: null }, { path: "App state", error: err, content: null }],
      ).map((f) => [f.path, f.content]),
    ).toEqual([["/a.md", "a"], ["/b.md", "store"], ["App state", null]]);
    expect(mergeCloseFailures([], []).map((f) => f.path)).toEqual(["Pending changes"]);
  });
});

describe("recovery copies", () => {
  const at = () => new Date("2026-03-04T09:05:03.120Z");
  const err = new Error("denied");

  it.each([
    ["/w/Plan.md", 1, "Plan (Velmar recovery 2026-03-04T09-05-03-120Z).md"],
    ["/w/Plan.md", 3, "Plan (Velmar recovery 2026-03-04T09-05-03-120Z) 3.md"],
    ["/w/README", 1, "README (Velmar recovery 2026-03-04T09-05-03-120Z).md"],
    ["", 1, "Velmar document (Velmar recovery 2026-03-04T09-05-03-120Z).md"],
  ])("%s attempt %i is named %s", (path, attempt, name) => {
    expect(recoveryFileName(path, "2026-03-04T09-05-03-120Z", attempt)).toBe(name);
  });

  it("writes each copy exclusively, stepping past names that exist", async () => {
    const created: string[] = [];
    const client = {
      pickFolder: async () => "/backup/",
      createTextFileExclusive: async (path: string) => {
        if (created.length === 0 && !path.endsWith(" 2.md")) {
          created.push(`taken ${path}`);
          throw new NativeClientError("already_exists", "exists");
        }
        created.push(path);
      },
    };
    const status = await saveRecoveryCopies([{ path: "/w/Plan.md", error: err, content: "# Plan" }, { path: "App state", error: err, content: null }], client, at);
    expect(created.at(-1)).toBe("/backup/Plan (Velmar recovery 2026-03-04T09-05-03-120Z) 2.md");
    expect(status).toBe("Saved 1 recovery copy. Some unserializable changes still require Retry.");
  });

  it.each([
    [[], "No queued document payloads were available to export."],
    [[{ path: "App state", error: err, content: null }], "These failed changes could not be serialized. Retry remains available and Velmar stays open."],
  ])("answers without a picker when nothing can be written (%#)", async (failures, status) => {
    const pickFolder = vi.fn();
    expect(await saveRecoveryCopies(failures, { pickFolder, createTextFileExclusive: vi.fn() }, at)).toBe(status);
    expect(pickFolder).not.toHaveBeenCalled();
  });

  it("reports cancellation as nothing and a failed write as the failure status", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const one = [{ path: "/w/a.md", error: err, content: "a" }];
    expect(await saveRecoveryCopies(one, { pickFolder: async () => null, createTextFileExclusive: vi.fn() }, at)).toBeNull();
    const denied = { pickFolder: async () => "/b", createTextFileExclusive: async () => Promise.reject(new NativeClientError("access_denied", "no")) };
    expect(await saveRecoveryCopies(one, denied, at)).toBe("Recovery copies could not be saved. The app remains open.");
  });
});
