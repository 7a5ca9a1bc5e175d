import { describe, expect, it } from "vitest";
import { addToInbox, removeFromInbox, type InboxDeps } from "../../../src/app/fileOperations/inbox";

function world(initial: Record<string, unknown>) {
  let settings: Record<string, unknown> = { homeFolder: "/lib", fileTree: [], ...initial };
  const log: string[] = [];
  const deps: InboxDeps = {
    settings: () => settings,
    updateSettings: (patch) => void (settings = { ...settings, ...patch }),
    record: (entry, message) => void log.push(`${entry.type}: ${message}`),
    moveToFolder: async (path, folder) => (log.push(`move ${path} to ${folder}`), `${folder}/x.md`),
    newId: () => "id",
    now: () => 0,
  };
  return { deps, log, settings: () => settings };
}

describe("Inbox menu entries", () => {
  it("adds several documents as links with one undoable entry", () => {
    const { deps, log, settings } = world({ inboxLinks: ["/a.md"] });
    addToInbox(deps, ["/a.md", "/b.md", "/c.md"]);
    expect(settings().inboxLinks).toEqual(["/a.md", "/b.md", "/c.md"]);
    expect(log).toEqual(["inboxLinks: Added 2 files to Inbox"]);
    addToInbox(deps, ["/b.md"]);
    expect(log).toHaveLength(1);
  });

  it("removes links, and moves documents lying in the Inbox folder out to the library folder", async () => {
    const { deps, log, settings } = world({ inboxLinks: ["/a.md", "/b.md"] });
    await removeFromInbox(deps, ["/a.md", "/lib/Inbox/Note.md", "/lib/Other/Kept.md"]);
    expect(settings().inboxLinks).toEqual(["/b.md"]);
    expect(log).toEqual(["inboxLinks: Removed from Inbox", "move /lib/Inbox/Note.md to /lib", "groupMove: Removed from Inbox"]);
  });
});
