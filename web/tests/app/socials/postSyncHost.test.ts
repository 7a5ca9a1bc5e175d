// @vitest-environment node
// The background post sync over the frame's documents as SocialsArea hands
// them over: an edit to any loaded post document, open or not, made while a
// run waits on Zernio keeps the run from writing into it.
import { describe, expect, it } from "vitest";
import { postSyncHost, type PostSyncView } from "../../../src/app/socials/postSyncHost";
import type { Resource, SocialPost } from "../../../src/model/documents/types";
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

describe("what the post sync reads of a document", () => {
  const VIDEO: Resource = { id: "r-vid", createdAt: new Date("2026-03-01T00:00:00Z"), type: "file", title: "clip.mp4", url: "/home/ada/clip.mp4" };
  const record: SocialPost = {
    status: "scheduled", targets: [{ platform: "instagram", accountId: "a" }], postId: ID, scheduledFor: "2026-03-14T09:00", timezone: "UTC",
    media: [{ resourceId: "r-vid", url: "https://media.zernio.example/old", fingerprint: "fp", uploadedAt: "2026-03-03T12:00:00.000Z", bytes: 1 }],
  };
  const saved = (body: string) => `---\nresources:\n  - id: r-vid\n    type: file\n    title: clip.mp4\n    url: /home/ada/clip.mp4\n    createdAt: 2026-03-01T00:00:00.000Z\n---\n${body}`;
  it.each([
    { name: "a loaded document: as the editors hold it, without reading the file", loaded: "Launch day is here!", caption: "Launch day is here!", reads: 0 },
    { name: "a document not loaded: as saved", loaded: undefined, caption: "Launch day.", reads: 1 },
  ])("$name", async ({ loaded, caption, reads }) => {
    const records: Record<string, SocialPost> = { "/lib/Launch.md": record };
    let read = 0;
    const view = (): PostSyncView => ({
      posts: [{ filePath: "/lib/Launch.md", record: records["/lib/Launch.md"]!, resources: [VIDEO] }],
      activeFile: null,
      body: "",
      bodyOf: () => loaded,
      readText: async () => {
        read += 1;
        return saved("Launch day.");
      },
      saveRecord: async (path, next) => void (records[path] = next),
    });
    const sent: Record<string, unknown>[] = [];
    const zernio = {
      listPosts: async () => [],
      getPost: async () => ({}),
      updatePost: async (_id: string, body: unknown) => (sent.push(body as Record<string, unknown>), {}),
    };
    const media = { fingerprintMedia: async () => ({ fingerprint: "fp", bytes: 1 }), uploadMedia: async () => ({ fingerprint: "fp", bytes: 1, publicUrl: "https://media.zernio.example/new" }) };
    const sync = new SocialsPostSync(zernio, new SocialsFileLock(), () => Date.parse("2026-03-10T12:00:00Z"), media, () => "up-1");
    await sync.sync({ profileId: null, range: null }, postSyncHost(view));
    expect(sync.state.error).toBeNull();
    // The expiring upload was sent again and Zernio's post given the document's caption with it.
    expect(sent.map((body) => [body.content, (body.mediaItems as { url: string }[])[0]!.url])).toEqual([[caption, "https://media.zernio.example/new"]]);
    expect(read).toBe(reads);
  });
});
