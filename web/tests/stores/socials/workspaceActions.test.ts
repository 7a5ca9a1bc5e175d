// @vitest-environment node
// The workspace's changes to a post over a real file lock and a scripted
// Zernio: the order of Zernio and the file, and what each failure says.
import { describe, expect, it } from "vitest";
import { FILE_BUSY, reschedulePost, retryFromWorkspace, SocialsFileLock, unschedulePost, type WorkspaceActionDeps } from "../../../src/stores/socials";
import type { SocialPost } from "../../../src/model/documents/types";

const ID = "65f0a1b2c3d4e5f6a7b8c9d0";
const PATH = "/lib/Launch.md";
const DRAFT: SocialPost = { status: "draft", targets: [{ platform: "x", accountId: "a" }], scheduledFor: "2026-04-01T09:00:00", timezone: "Europe/Warsaw" };
const LINKED: SocialPost = { ...DRAFT, status: "scheduled", postId: ID };

function world(record: SocialPost, script: { zernioFails?: boolean; editDuringZernio?: boolean; saveFails?: boolean } = {}) {
  const log: string[] = [];
  const docs: Record<string, SocialPost> = { [PATH]: record };
  const zernio = async (what: string) => {
    log.push(what);
    if (script.editDuringZernio) docs[PATH] = { ...docs[PATH]!, targets: [] };
    if (script.zernioFails) throw new Error("HTTP 500");
  };
  const deps: WorkspaceActionDeps = {
    lock: new SocialsFileLock(),
    record: (path) => docs[path] ?? null,
    save: async (path, next) => {
      if (script.saveFails) throw new Error("disk full");
      log.push(`save ${next.status} ${next.scheduledFor ?? "unscheduled"}${next.postId ? " linked" : ""}`);
      docs[path] = next;
    },
    zernio: {
      updatePost: async (id, body) => (await zernio(`update ${id} ${JSON.stringify(body)}`), { _id: id }),
      deletePost: (id) => zernio(`delete ${id}`),
      retryPost: (id) => zernio(`retry ${id}`),
    },
    sync: () => void log.push("sync"),
  };
  return { deps, log, docs };
}
const LOCAL = { source: "local" as const, filePath: PATH };
const MOVE = "2026-04-02T10:30:00";

describe("moving a post's time", () => {
  it.each([
    ["a local draft is saved", DRAFT, {}, null, [`save draft ${MOVE}`]],
    ["a post Zernio holds is moved there first, then saved as scheduled", LINKED, {}, null, [`update ${ID} {"isDraft":false,"scheduledFor":"${MOVE}","timezone":"Europe/Warsaw"}`, `save scheduled ${MOVE} linked`, "sync"]],
    ["a live post is refused", { ...LINKED, status: "published" as const }, {}, "That post may already be live, so it cannot be rescheduled in Velmar.", ["sync"]],
    ["Zernio's refusal puts the date back", LINKED, { zernioFails: true }, "Couldn't reschedule that post on Zernio. The date was put back.", [`update ${ID} {"isDraft":false,"scheduledFor":"${MOVE}","timezone":"Europe/Warsaw"}`, "sync"]],
    ["an edit while Zernio works is kept", LINKED, { editDuringZernio: true }, "Zernio was rescheduled, but the file changed meanwhile. Your newer local edits were kept.", [`update ${ID} {"isDraft":false,"scheduledFor":"${MOVE}","timezone":"Europe/Warsaw"}`, "sync"]],
    ["a failed save after Zernio says so", LINKED, { saveFails: true }, "Zernio was updated, but Velmar couldn't save the new time locally.", [`update ${ID} {"isDraft":false,"scheduledFor":"${MOVE}","timezone":"Europe/Warsaw"}`, "sync"]],
    ["a local save that fails puts the date back", DRAFT, { saveFails: true }, "Couldn't save that new post time. The date was put back.", []],
  ])("%s", async (_, record, script, message, log) => {
    const w = world(record, script);
    const moving = reschedulePost(w.deps, LOCAL, MOVE, "Europe/Warsaw");
    if (message) await expect(moving).rejects.toThrow(message);
    else await moving;
    expect(w.log).toEqual(log);
  });

  it("refuses a post only Zernio holds, a time the clocks skip, and a file another action holds", async () => {
    const w = world(DRAFT);
    await expect(reschedulePost(w.deps, { source: "remote", postId: ID }, MOVE, "Europe/Warsaw")).rejects.toThrow("That post was scheduled outside Velmar. Reschedule it in Zernio.");
    await expect(reschedulePost(w.deps, LOCAL, "2026-03-29T02:30:00", "Europe/Warsaw")).rejects.toThrow("That is not a valid time for this post.");
    const release = w.deps.lock.acquire(PATH, "user");
    await expect(reschedulePost(w.deps, LOCAL, MOVE, "Europe/Warsaw")).rejects.toThrow(FILE_BUSY);
    release();
    expect(w.log).toEqual([]);
  });
});

describe("taking a post off the calendar", () => {
  it.each([
    ["a local draft loses its time", DRAFT, {}, null, ["save draft unscheduled"]],
    ["a post Zernio holds is cancelled there, then kept as an unlinked draft", LINKED, {}, null, [`delete ${ID}`, "save draft unscheduled", "sync"]],
    ["Zernio's refusal leaves the file", LINKED, { zernioFails: true }, "Couldn't cancel that post on Zernio.", [`delete ${ID}`, "sync"]],
    ["an edit while Zernio works is kept", LINKED, { editDuringZernio: true }, "Zernio cancelled the post, but the file changed meanwhile. Your newer local edits were kept.", [`delete ${ID}`, "sync"]],
  ])("%s", async (_, record, script, message, log) => {
    const w = world(record, script);
    const removing = unschedulePost(w.deps, LOCAL);
    if (message) await expect(removing).rejects.toThrow(message);
    else await removing;
    expect(w.log).toEqual(log);
  });
});

describe("retrying from the workspace", () => {
  it("retries a file's failed post and marks it publishing, and a post only Zernio holds in Zernio alone", async () => {
    const w = world({ ...LINKED, status: "failed", error: "Token expired" });
    await retryFromWorkspace(w.deps, LOCAL);
    expect(w.log).toEqual([`retry ${ID}`, "save publishing 2026-04-01T09:00:00 linked", "sync"]);
    expect(w.docs[PATH]).not.toHaveProperty("error");
    const remote = world(DRAFT);
    await retryFromWorkspace(remote.deps, { source: "remote", postId: ID });
    expect(remote.log).toEqual([`retry ${ID}`, "sync"]);
  });
});
