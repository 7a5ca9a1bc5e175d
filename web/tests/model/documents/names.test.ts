// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  addConflictCopyToTree, findPostLinks, isConversationFile, isConversationPath, reserveConflictCopy, socialPlatform, socialPlatformName, SOCIAL_PLATFORMS,
} from "../../../src/model/documents";

const originalTz = process.env.TZ;
beforeEach(() => {
  process.env.TZ = "Europe/Berlin";
});
afterEach(() => {
  // Assigning undefined would store the text "undefined".
  if (originalTz === undefined) delete process.env.TZ;
  else process.env.TZ = originalTz;
});

// Local wall-clock time, read under the zone fixed above.
const at = () => new Date(2026, 2, 4, 9, 5, 3);

describe("conflict copies", () => {
  it.each([
    ["/d/Plan.md", [], "/d/Plan (Velmar conflict 2026-03-04 09-05-03).md"],
    ["/d/Plan.md", ["/d/Plan (Velmar conflict 2026-03-04 09-05-03).md"], "/d/Plan (Velmar conflict 2026-03-04 09-05-03 2).md"],
    ["/d/Secret.MDLOCK", [], "/d/Secret (Velmar conflict 2026-03-04 09-05-03).MDLOCK"],
    ["/d/notes.txt", [], "/d/notes.txt (Velmar conflict 2026-03-04 09-05-03).md"],
    ["/d/", [], "/d/Document (Velmar conflict 2026-03-04 09-05-03).md"],
  ])("%s with %j taken is named %s", async (path, taken, expected) => {
    const existing = new Set<string>(taken);
    const created = await reserveConflictCopy({
      path, contents: "x", now: at(),
      createExclusive: async (p) => {
        if (existing.has(p)) throw { code: "already_exists" };
        existing.add(p);
      },
      isAlreadyExists: (e) => (e as { code?: string }).code === "already_exists",
    });
    expect(created).toBe(expected);
  });

  it("throws other failures at once and gives up after the last attempt", async () => {
    const denied = reserveConflictCopy({ path: "/d/a.md", contents: "", now: at(), createExclusive: async () => Promise.reject(new Error("denied")), isAlreadyExists: () => false });
    await expect(denied).rejects.toThrow("denied");
    let attempts = 0;
    const full = reserveConflictCopy({ path: "/d/a.md", contents: "", now: at(), maxAttempts: 3, createExclusive: async () => { attempts += 1; throw new Error("exists"); }, isAlreadyExists: () => true });
    await expect(full).rejects.toThrow("Could not reserve a unique conflict-copy filename.");
    expect(attempts).toBe(3);
  });

  it("lists the copy once under its folder in the tree", () => {
    const tree = [{ name: "d", path: "/d", type: "folder", children: [{ name: "sub", path: "/d/sub", type: "folder", children: [] }] }];
    const once = addConflictCopyToTree(tree, "/d/sub/c.md");
    expect(once[0]!.children![0]!.children).toEqual([{ name: "c.md", path: "/d/sub/c.md", type: "file" }]);
    expect(addConflictCopyToTree(once, "/d/sub/c.md")).toBe(once);
    expect(addConflictCopyToTree(tree, "/elsewhere/c.md")).toBe(tree);
  });
});

describe("conversation recognition", () => {
  it.each([
    ["a velmarConversation key", "---\nvelmarConversation: 1\n---\nhi", true],
    ["the conversation heading and marker", "\uFEFF# Conversation\n\n<!-- velmar-conversation/v1 -->\n", true],
    ["a malformed header naming the key in an escaped string", '---\nx: "velmar\\\n  Conversation" : [\n---\n', true],
    ["an ordinary document", "---\ntitle: x\n---\n# Conversation\n\nnot a marker", false],
  ])("%s → %s", (_, text, expected) => {
    expect(isConversationFile(text)).toBe(expected);
  });

  it.each([
    ["/w/Conversations/7c9e.md", true],
    ["/w/Conversations/a%20b.MARKDOWN?x=1", true],
    ["velmar://x/%2Fw%2FConversations%2Fa.md#frag", true],
    ["/w/conversations/a.md", false],
    ["/w/Conversations/sub/a.md", false],
    ["/w/Conversations/a.txt", false],
  ])("isConversationPath(%j) is %s", (path, expected) => {
    expect(isConversationPath(path)).toBe(expected);
  });
});

describe("social platforms", () => {
  it("lists the fifteen platforms in order", () => {
    expect(SOCIAL_PLATFORMS.map((p) => p.id)).toEqual([
      "twitter", "instagram", "facebook", "linkedin", "tiktok", "youtube", "pinterest", "reddit", "bluesky", "threads", "googlebusiness", "telegram", "snapchat",
      "whatsapp", "discord",
    ]);
  });

  it.each([
    ["X", "twitter"], ["Tweet", "twitter"], ["Google Business", "googlebusiness"], ["google-business-profile", "googlebusiness"], ["BSKY", "bluesky"], ["yt", "youtube"],
  ])("finds %j as %s", (name, id) => {
    expect(socialPlatform(name).id).toBe(id);
  });

  it("names unknown platforms in its error and shows them unchanged", () => {
    expect(() => socialPlatform("myspace")).toThrow("Unknown social platform: myspace");
    expect(socialPlatformName("myspace")).toBe("myspace");
    expect(socialPlatformName("linkedin")).toBe("LinkedIn");
  });

  it("keeps the limits that posting depends on", () => {
    expect(socialPlatform("x")).toMatchObject({ textLimit: 280, urlWeight: 23, emojiWeight: 2, maxGifBytes: 15_728_640, maxVideoBytes: 536_870_912, videoByteLimitHard: true });
    expect(socialPlatform("youtube")).toMatchObject({ requiresVideo: true, maxImages: 0, maxThumbnailBytes: 2_097_152 });
    expect(socialPlatform("youtube").maxImageBytes).toBeUndefined();
  });

  it("finds links in post text", () => {
    expect(findPostLinks("see https://a.example/x, www.b.example and http://c")).toEqual(["https://a.example/x,", "www.b.example", "http://c"]);
  });
});
