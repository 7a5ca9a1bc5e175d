// @vitest-environment node
import { describe, expect, it } from "vitest";
import { LeasedFileLock, NEEDS_REPAIR } from "../../../src/app/socials/leasedFileLock";
import { PublishingLeases } from "../../../src/app/layoutOperations/publishingLeases";
import { FILE_BUSY } from "../../../src/stores/socials";

function setup(repair = false) {
  const leases = new PublishingLeases();
  const lock = new LeasedFileLock({ take: (path) => leases.take([path], "user"), inRepair: () => repair });
  return { leases, lock };
}

describe("the composer's lock over the frame's publishing leases", () => {
  it("holds the document's lease for the action, so a Project folder operation cannot move it meanwhile", () => {
    const { leases, lock } = setup();
    const release = lock.acquire("/lib/Plan.md", "user");
    expect(leases.take(["/lib/Plan.md", "/lib/Other.md"], "user")).toBeNull();
    release();
    expect(leases.take(["/lib/Plan.md"], "user")).not.toBeNull();
  });

  it("refuses while a folder operation holds the document, and a second action keeps the first one's lease", () => {
    const { leases, lock } = setup();
    const moving = leases.take(["/lib/Plan.md"], "user")!;
    expect(() => lock.acquire("/lib/Plan.md", "user")).toThrow(FILE_BUSY);
    moving();
    const first = lock.acquire("/lib/Plan.md", "user");
    expect(() => lock.acquire("/lib/Plan.md", "user")).toThrow(FILE_BUSY);
    expect(leases.take(["/lib/Plan.md"], "user")).toBeNull();
    first();
  });

  it("takes no Socials change while Project folders need repair", () => {
    const { leases, lock } = setup(true);
    expect(() => lock.acquire("/lib/Plan.md", "user")).toThrow(NEEDS_REPAIR);
    expect(leases.take(["/lib/Plan.md"], "user")).not.toBeNull();
  });
});
