// The Socials workspace's new scheduled document: what stops it, in order, and
// the draft post it is made with.
import { describe, expect, it, vi } from "vitest";
import { createScheduledFile, type ScheduledFileDeps, type ScheduledFileRequest } from "../../../src/app/socials/scheduledFile";
import { decode } from "../../../src/model/documents";
import type { FolderRecord } from "../../../src/model/appState/types";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const NOTES: FolderRecord = { id: "g1", name: "Notes", folderPath: "/lib/Notes", filePaths: [], createdAt: new Date(0) };
const GOOD: ScheduledFileRequest = { title: "Launch", folder: "/lib/Notes", scheduledFor: "2026-03-11T09:00:00", timezone: "Europe/Warsaw" };

function deps(overrides: Partial<ScheduledFileDeps> = {}) {
  const createFile = vi.fn(async (_folderId: string, title: string, _text: string) => `/lib/Notes/${title}.md`);
  return { createFile, deps: { syncing: false, folders: [NOTES], now: () => NOW, defaultTargets: () => [{ platform: "instagram", accountId: "acc-ig" }], createFile, ...overrides } as ScheduledFileDeps };
}

describe("a scheduled Socials file made from the workspace", () => {
  // Each case would also fail every later check, so the order shows.
  it.each<[string, Partial<ScheduledFileDeps>, Partial<ScheduledFileRequest>, string]>([
    ["accounts still syncing", { syncing: true }, { folder: "", timezone: "Nowhere/Land", scheduledFor: "2020-01-01T09:00:00" }, "Wait for the current Zernio accounts to finish syncing."],
    ["no folder chosen", {}, { folder: "", timezone: "Nowhere/Land" }, "Choose a folder for this Socials file."],
    ["a folder that is no Folder", {}, { folder: "/lib/Elsewhere", timezone: "" }, "Choose a folder for this Socials file."],
    ["an unknown zone", {}, { timezone: "Nowhere/Land", scheduledFor: "not a time" }, "Choose a valid timezone for this Socials file."],
    ["an empty zone", {}, { timezone: " ", scheduledFor: "not a time" }, "Choose a valid timezone for this Socials file."],
    ["a time that is not one", {}, { scheduledFor: "2026-03-11T25:00:00" }, "Choose a valid date and time for this Socials file."],
    ["a wall time the zone skips", {}, { scheduledFor: "2026-03-29T02:30:00" }, "Choose a valid date and time for this Socials file."],
    ["a time gone by", {}, { scheduledFor: "2026-03-10T12:00:00", timezone: "UTC" }, "Scheduled time must be in the future."],
  ])("%s: nothing is made", async (_, depOverrides, request, message) => {
    const { createFile, deps: world } = deps(depOverrides);
    await expect(createScheduledFile(world, { ...GOOD, ...request })).rejects.toThrow(message);
    expect(createFile).not.toHaveBeenCalled();
  });

  it("makes a draft at the time and zone, for the Folder's accounts, in that Folder", async () => {
    const { createFile, deps: world } = deps();
    await expect(createScheduledFile(world, GOOD)).resolves.toBe("/lib/Notes/Launch.md");
    const [folderId, title, text] = createFile.mock.calls[0]!;
    expect([folderId, title]).toEqual(["g1", "Launch"]);
    expect(decode(text).metadata.social).toEqual({ status: "draft", targets: [{ platform: "instagram", accountId: "acc-ig" }], scheduledFor: "2026-03-11T09:00:00", timezone: "Europe/Warsaw" });
  });

  it("passes on the creation's own reason", async () => {
    const { deps: world } = deps({ createFile: async () => Promise.reject(new Error("Choose a valid file name.")) });
    await expect(createScheduledFile(world, GOOD)).rejects.toThrow("Choose a valid file name.");
  });
});
