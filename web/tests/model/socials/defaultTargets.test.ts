// @vitest-environment node
import { describe, expect, it } from "vitest";
import { defaultTargetsFor, folderOfDocument } from "../../../src/model/socials/defaultTargets";
import type { FolderRecord } from "../../../src/model/appState/types";

const ACCOUNTS = [
  { _id: "acc-x", platform: "twitter" as const, username: "velmar" },
  { _id: "acc-b", platform: "bluesky" as const },
  { _id: "acc-off", platform: "linkedin" as const, isActive: false },
  { _id: "acc-re", platform: "threads" as const, needsReconnection: true },
];
const folder = (over: Partial<FolderRecord>): FolderRecord => ({ id: "f1", name: "Posts", filePaths: [], createdAt: new Date(0), ...over });

describe("default accounts of a new post", () => {
  it.each([
    ["no Folder and nothing saved: every account Zernio can post through", null, null, [["twitter", "acc-x"], ["bluesky", "acc-b"]]],
    ["the Folder's choice, kept to accounts that can be posted to", folder({ socialsDefaultTargets: [{ platform: "bluesky", accountId: "acc-b" }, { platform: "linkedin", accountId: "acc-off" }] }), null, [["bluesky", "acc-b"]]],
    ["a Folder that chose none gives none, whatever was saved", folder({ socialsDefaultTargets: [] }), [{ platform: "twitter", accountId: "acc-x" }], []],
    ["a Folder without a choice falls back to the saved accounts", folder({}), [{ platform: "twitter", accountId: "acc-x" }], [["twitter", "acc-x"]]],
    ["a saved account now gone is dropped", null, [{ platform: "twitter", accountId: "acc-gone" }, { platform: "bluesky", accountId: "acc-b" }], [["bluesky", "acc-b"]]],
  ])("%s", (_, chosen, saved, expected) => {
    expect(defaultTargetsFor(chosen, saved, ACCOUNTS).map((t) => [t.platform, t.accountId])).toEqual(expected);
  });

  it("finds the Folder whose folder holds the document before one that only lists it", () => {
    const listing = folder({ id: "lists", filePaths: ["/lib/Posts/Launch.md"] });
    const holding = folder({ id: "holds", folderPath: "/lib/Posts/" });
    expect(folderOfDocument([listing, holding], "/lib/Posts/Launch.md")?.id).toBe("holds");
    expect(folderOfDocument([listing], "/lib/Posts/Launch.md")?.id).toBe("lists");
    // A folder whose name only begins like the document's folder does not hold it.
    expect(folderOfDocument([folder({ folderPath: "/lib/Post" })], "/lib/Posts/Launch.md")).toBeNull();
  });
});
