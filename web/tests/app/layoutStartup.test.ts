import { beforeEach, describe, expect, it, vi } from "vitest";
import { LAYOUT_RECOVERY_FAILED, MARKERS_NEED_REPAIR, MARKERS_UNVERIFIED, adoptionNotice, settleLayoutWork, type MarkerOutcome } from "../../src/app/layoutStartup";
import type { LoadedState } from "../../src/app/startup";
import { BODY_LINK_WARNING_KEY, RELOAD_NOTICE_KEY } from "../../src/app/sessionNotices";
import { NativeClientError } from "../../src/platform/native";

const organized = (currentFolder: string | null = null): LoadedState => ({
  kind: "current",
  revision: "r1",
  envelope: null,
  data: { currentFolder, projectLayout: { migrationStatus: "organized" } } as never,
});

function setup(recover: () => Promise<unknown> = async () => ({}), scan: () => Promise<unknown> = async () => ({ markers: [] })) {
  const calls: string[] = [];
  const client = {
    recoverProjectLayoutTransactions: vi.fn(async (root: string) => (calls.push(`recover ${root}`), recover())),
    scanProjectLayoutMarkers: vi.fn(async (root: string) => (calls.push(`scan ${root}`), scan())),
    adoptProjectLayoutPathsV1: vi.fn(async () => ({ appStateRevision: "r2" })),
    rememberTextRevision: vi.fn(),
  };
  const frame = { pauseSaving: vi.fn(), enterRepair: vi.fn(), showErrorToast: vi.fn() };
  const run = (state: LoadedState, reconcile?: (scan: unknown) => MarkerOutcome) =>
    settleLayoutWork({ client, frame, state, library: "/h/Velmar", reconcile, step: () => undefined, appStatePath: "/c/appstate.json" });
  return { calls, client, frame, run };
}

describe("layout work at start-up", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    sessionStorage.clear();
  });

  it("settles the library and a current folder outside it, then scans an organized library", async () => {
    const t = setup();
    await t.run(organized("/elsewhere/Notes"));
    expect(t.calls).toEqual(["recover /h/Velmar", "recover /elsewhere/Notes", "scan /h/Velmar"]);
  });

  it.each(["missing", "access_denied", "invalid_path", "unsupported"])("skips a %s answer quietly", async (code) => {
    const fail = async () => {
      throw new NativeClientError(code, code);
    };
    const t = setup(fail, fail);
    await t.run(organized());
    expect(t.frame.pauseSaving).not.toHaveBeenCalled();
    expect(t.frame.enterRepair).not.toHaveBeenCalled();
  });

  it("pauses saving when an interrupted move cannot be settled, and freezes when markers cannot be verified", async () => {
    const t = setup(async () => Promise.reject(new NativeClientError("io_error", "journal")), async () => Promise.reject(new NativeClientError("io_error", "scan")));
    await t.run(organized());
    expect(t.frame.showErrorToast.mock.calls.map((c) => c[0])).toEqual([LAYOUT_RECOVERY_FAILED, MARKERS_UNVERIFIED]);
    expect(t.frame.enterRepair).toHaveBeenCalledTimes(1);
  });

  it("scans only an organized library read with a known revision", async () => {
    const t = setup();
    await t.run({ ...organized(), data: { projectLayout: { migrationStatus: "pending" } } as never });
    await t.run({ ...organized(), revision: null });
    expect(t.client.scanProjectLayoutMarkers).not.toHaveBeenCalled();
  });

  it("freezes on conflicts and commits adoptions without rewriting any document", async () => {
    const conflicted = setup();
    await conflicted.run(organized(), () => ({ conflicts: ["Saved Project “A” has no unique valid marker and was left unchanged."], leftAsPlain: [], adoption: null }));
    expect(conflicted.frame.enterRepair).toHaveBeenCalled();
    expect(conflicted.frame.showErrorToast).toHaveBeenCalledWith(MARKERS_NEED_REPAIR);

    const adopting = setup();
    const adopted = [{ kind: "Project" as const, name: "A" }, { kind: "Folder" as const, name: "B" }];
    await adopting.run(organized(), () => ({ conflicts: [], leftAsPlain: [], adoption: { expectedRootEntryToken: "t", appStateText: "{}", adopted, unchangedBodyReferences: 2 } }));
    expect(adopting.client.adoptProjectLayoutPathsV1).toHaveBeenCalledWith(expect.objectContaining({ rootPath: "/h/Velmar", documentWrites: [], expectedAppStateRevision: "r1" }));
    expect(adopting.client.rememberTextRevision).toHaveBeenCalledWith("/c/appstate.json", "r2");
    expect(sessionStorage.getItem(RELOAD_NOTICE_KEY)).toBe(adoptionNotice(adopted));
    expect(adoptionNotice(adopted)).toBe("Added the Project “A”, Folder “B”, made outside Velmar.");
    expect(sessionStorage.getItem(BODY_LINK_WARNING_KEY)).toBe("2");
  });
});
