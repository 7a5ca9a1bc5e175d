// The grant check before the app state is saved: saving waits while it fails,
// the user is told once, and the check that passes saves what waited.
import { describe, expect, it } from "vitest";
import {
  GrantCheck, GRANTS_CHECKING, GRANTS_UNCHECKED, GRANTS_UNREADABLE, grantedPlaces, placeUngrantedText, type GrantCheckDeps,
} from "../../../src/app/fileOperations/grantCheck";

type Answer = (path: string, role: string) => unknown;

function checkWorld(initial: Record<string, unknown>, answer: Answer) {
  let settings = initial;
  const saves: boolean[] = [];
  const toasts: string[] = [];
  const logged: string[] = [];
  const world = {
    answer,
    saves,
    toasts,
    logged,
    setSettings: (next: Record<string, unknown>) => (settings = next),
  };
  const deps: GrantCheckDeps = {
    settings: () => settings,
    authorizationStatus: async (path, role) => world.answer(path, role),
    save: async (force) => void saves.push(force),
    showErrorToast: (text) => void toasts.push(text),
    log: (message) => void logged.push(message),
  };
  return { world, check: new GrantCheck(deps) };
}

const PLACES = { homeFolder: "/lib", backupFolder: "/backup", fileTree: [{ path: "/lib", type: "folder" }, { path: "/w", type: "folder" }, { path: "/f.md", type: "file" }] };
const granted: Answer = () => ({ authorized: true });

describe("the grant check before saving", () => {
  it("checks the library, the backup folder and every tree root, each for its own role", () => {
    expect(grantedPlaces(PLACES)).toEqual([
      { path: "/lib", role: "home" }, { path: "/backup", role: "backup_destination" }, { path: "/w", role: "workspace" }, { path: "/f.md", role: "single_file" },
    ]);
  });

  it.each([
    ["every place authorised", granted, true, null],
    ["a tree root not authorised", ((path) => ({ authorized: path !== "/w" })) as Answer, false, placeUngrantedText("w")],
    ["a read-only permission registry", (() => ({ authorized: true, registryReadOnlyReason: "damaged" })) as Answer, false, GRANTS_UNREADABLE],
    ["a check that fails", (() => Promise.reject(new Error("no registry"))) as Answer, false, GRANTS_UNCHECKED],
  ])("%s", async (_what, answer, passed, reason) => {
    const { world, check } = checkWorld(PLACES, answer);
    expect(await check.verify()).toBe(passed);
    expect(world.saves).toEqual(passed ? [false] : []);
    expect(check.waitReason).toBe(reason);
    expect(world.toasts).toEqual(reason === null ? [] : [reason]);
    expect(world.logged).toEqual(reason === GRANTS_UNCHECKED ? ["Failed to verify saved folder authorization:"] : []);
  });

  it("tells the user once while the same reason holds, and saves what waited once the places are fixed", async () => {
    const { world, check } = checkWorld(PLACES, (path) => ({ authorized: path !== "/w" }));
    await check.verify();
    await check.verify();
    expect(world.toasts).toEqual([placeUngrantedText("w")]);

    // An unchanged set of places is not asked again.
    check.placesChanged();
    expect(world.saves).toEqual([]);

    // The root without a grant is removed: the places changed, the check passes and saves.
    world.setSettings({ ...PLACES, fileTree: PLACES.fileTree.filter((root) => root.path !== "/w") });
    check.placesChanged();
    await check.verify();
    expect(check.waitReason).toBeNull();
    expect(world.saves).toEqual([false]);
  });

  it("keeps a save that must happen now for the check that passes, and then forces it", async () => {
    const { world, check } = checkWorld(PLACES, () => ({ authorized: false }));
    await check.saveNow();
    expect(world.saves).toEqual([true]);
    await check.verify();
    await check.saveNow();
    expect(world.saves).toEqual([true]);
    world.answer = granted;
    await check.verify();
    expect(world.saves).toEqual([true, true]);
    await check.verify();
    expect(world.saves).toEqual([true, true, false]);
  });

  it("runs one check at a time, holding saves back meanwhile: a request during a check of the same places shares its answer", async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { world, check } = checkWorld(PLACES, granted);
    let asked = 0;
    world.answer = () => {
      asked += 1;
      return gate.then(() => ({ authorized: true }));
    };
    const first = check.verify();
    const second = check.verify();
    // Saves wait while the check runs: it saves itself when it passes.
    expect(check.waitReason).toBe(GRANTS_CHECKING);
    await Promise.resolve();
    release();
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(asked).toBe(4);
    expect(world.saves).toEqual([false]);
  });
});
