// @vitest-environment node
// The background post sync over the frame's documents as SocialsArea hands
// them over: an edit to any loaded post document, open or not, made while a
// run waits on Zernio keeps the run from writing into it.
import { describe, expect, it } from "vitest";
import { postSyncHost, type PostSyncView } from "../../../src/app/socials/postSyncHost";
import type { SocialPost } from "../../../src/model/documents/types";
import type { ZernioPost } from "../../../src/model/socials/postRecords";
import { SocialsFileLock, SocialsPostSync } from "../../../src/stores/socials";

const ID = "65f0a1b2c3d4e5f6a7b8c9d0";
const going = (): SocialPost => ({ status: "publishing", targets: [{ platform: "instagram", accountId: "a" }], postId: ID });

function frame(activeFile: string) {
  const records: Record<string, SocialPost> = { "/lib/Plan.md": going(), "/lib/Other.md": going() };
  // The text of each loaded document as the document store holds it, edited in whichever editor shows it.
  const texts: Record<string, string> = { "/lib/Plan.md": "the plan", "/lib/Other.md": "the other" };
  const saved: string[] = [];
  const view = (): PostSyncView => ({
    posts: Object.entries(records).map(([filePath, record]) => ({ filePath, record, resources: [] })),
    activeFile,
    body: texts[activeFile]!,
    bodyOf: (path) => texts[path],
    saveRecord: async (path, record) => {
      saved.push(path);
      records[path] = record;
    },
  });
  const lists: ((posts: ZernioPost[]) => void)[] = [];
  const zernio = {
    listPosts: () => new Promise<ZernioPost[]>((answer) => lists.push(answer)),
    getPost: async () => ({}),
    updatePost: async () => ({}),
  };
  const media = { fingerprintMedia: async () => ({ fingerprint: "fp", bytes: 1 }), uploadMedia: async () => ({ fingerprint: "fp", bytes: 1, publicUrl: "" }) };
  const sync = new SocialsPostSync(zernio, new SocialsFileLock(), () => Date.parse("2026-03-10T12:00:00Z"), media, () => "id");
  const run = async () => {
    const done = sync.sync({ profileId: null, range: null }, postSyncHost(view));
    for (let i = 0; i < 10; i++) await Promise.resolve();
    return { answer: () => lists.at(-1)!([{ _id: ID, status: "published" }]), done };
  };
  return { texts, saved, run };
}

describe("the post sync over the frame's documents", () => {
  it.each([
    ["the open document", "/lib/Plan.md"],
    ["a document open in another editor but not the active one", "/lib/Other.md"],
  ])("leaves %s alone when its text changed during the run, and the next run maintains it", async (_, edited) => {
    const f = frame("/lib/Plan.md");
    const first = await f.run();
    f.texts[edited] += " — edited";
    first.answer();
    await first.done;
    expect(f.saved).toEqual(["/lib/Plan.md", "/lib/Other.md"].filter((path) => path !== edited));
    const next = await f.run();
    next.answer();
    await next.done;
    expect(f.saved).toContain(edited);
  });
});
