// @vitest-environment node
// A composer action under the file's real lock: what counts as the file
// changing while the action runs, and that a result is then never written.
import { describe, expect, it } from "vitest";
import { runPostAction, SocialsFileLock, type PostFile } from "../../../src/stores/socials";
import type { Resource, SocialPost } from "../../../src/model/documents/types";

const CHANGED = "This file changed while the Socials action was running. Velmar did not link the result to the changed file. Check Zernio before trying again.";
const at = new Date("2026-07-01T10:00:00Z");
const VIDEO: Resource = { id: "r-vid", createdAt: at, type: "file", title: "clip.mp4", url: "/home/ada/clip.mp4", sectionId: "s1" };
const TRASHED: Resource = { id: "r-old", createdAt: at, type: "file", title: "old.png", url: "/home/ada/old.png", deleted: true };
const FILE: PostFile = { path: "/lib/Launch.md", name: "Launch.md", body: "Launch day.", resources: [VIDEO, TRASHED] };
const RECORD: SocialPost = { status: "draft", targets: [{ platform: "bluesky", accountId: "b1" }], scheduledFor: "2026-07-02T09:00", timezone: "UTC", videoResourceId: "r-vid" };

type Change = (doc: { file: PostFile; record: SocialPost }) => { file: PostFile; record: SocialPost };
const file = (patch: Partial<PostFile>): Change => (doc) => ({ ...doc, file: { ...doc.file, ...patch } });
const record = (patch: Partial<SocialPost>): Change => (doc) => ({ ...doc, record: { ...doc.record, ...patch } });
const resource = (patch: Partial<Resource>): Change => file({ resources: [{ ...VIDEO, ...patch }, TRASHED] });

describe("an action's input signature", () => {
  it.each([
    ["the text", file({ body: "Launch day!" }), true],
    ["the name", file({ name: "Launch 2.md" }), true],
    ["a Resource added", file({ resources: [VIDEO, TRASHED, { ...VIDEO, id: "r-2" }] }), true],
    ["a Resource's title", resource({ title: "clip 2.mp4" }), true],
    ["a Resource's address", resource({ url: "/home/ada/other.mp4" }), true],
    ["a Resource's section", resource({ sectionId: "s2" }), true],
    ["a Resource's creation time", resource({ createdAt: new Date("2026-07-01T11:00:00Z") }), true],
    ["a Resource put in the Trash", resource({ deleted: true }), true],
    ["the status", record({ status: "scheduled" }), true],
    ["the post link", record({ postId: "0123456789abcdef01234567" }), true],
    ["the accounts", record({ targets: [{ platform: "bluesky", accountId: "b2" }] }), true],
    ["the time", record({ scheduledFor: "2026-07-02T10:00" }), true],
    ["the zone", record({ timezone: "Europe/Berlin" }), true],
    ["the chosen video", record({ videoResourceId: "r-2" }), true],
    ["the chosen thumbnail", record({ thumbnailResourceId: "r-img" }), true],
    ["a Resource in the Trash", file({ resources: [VIDEO, { ...TRASHED, title: "older.png" }] }), false],
    ["the uploads", record({ media: [{ resourceId: "r-vid", url: "https://m.example/1", fingerprint: "f", uploadedAt: at.toISOString() }] }), false],
    ["the error shown", record({ error: "Zernio is down." }), false],
  ] as [string, Change, boolean][])("a change of %s while the action runs (changed: %s)", async (_, change, changes) => {
    let doc: { file: PostFile; record: SocialPost } | null = { file: FILE, record: RECORD };
    const written: SocialPost[] = [];
    const action = runPostAction(
      new SocialsFileLock(),
      () => doc,
      async (_path, next) => void written.push(next),
      async (context) => {
        doc = change(doc!);
        await context.save({ ...context.record(), postId: "0123456789abcdef01234567" });
      },
    );
    if (changes) {
      await expect(action).rejects.toMatchObject({ name: "SocialsActionInputChangedError", message: CHANGED });
      expect(written).toEqual([]);
    } else {
      await action;
      expect(written).toHaveLength(1);
    }
  });

  it("fails the same way when the file is no longer open, and gives the lock back", async () => {
    const lock = new SocialsFileLock();
    let doc: { file: PostFile; record: SocialPost } | null = { file: FILE, record: RECORD };
    const action = runPostAction(lock, () => doc, async () => undefined, async (context) => {
      doc = null;
      context.ensureCurrent();
    });
    await expect(action).rejects.toThrow(CHANGED);
    expect(lock.hasActive(FILE.path)).toBe(false);
  });
});
