// @vitest-environment node
import { describe, expect, it } from "vitest";
import { FolderPrompts, RESOURCES_ALREADY_THERE, type FolderPromptDeps } from "../../../src/app/fileOperations/folderPrompt";
import type { DocumentData } from "../../../src/stores/activation";

function world(listing: Record<string, { path: string; type: "file" | "folder" }[]>, options: { createFails?: boolean } = {}) {
  const log: string[] = [];
  const toasts: string[] = [];
  let resources: DocumentData["resources"] = [];
  let ids = 0;
  const deps: FolderPromptDeps = {
    createUnique: async (folder, name) => {
      if (options.createFails) throw new Error("disk gone");
      log.push(`created ${folder}/${name}.md`);
      return { path: `${folder}/${name}.md`, fileName: `${name}.md` };
    },
    readDirectory: async (path) => ({ name: "", path, type: "folder", children: [...(listing[path] ?? []), { path: `${path}/Start.md`, type: "file", name: "Start.md" }] }) as never,
    changeMetadata: async (_path, change) => void (resources = change({ resources } as DocumentData).resources),
    recordUndo: (entry, message) => void log.push(`${entry.type} ${entry.resourceIds.length}: ${message}`),
    newId: () => `id${++ids}`,
    now: () => new Date(0),
    showErrorToast: (text) => void toasts.push(text),
    log: () => undefined,
  };
  const prompts = new FolderPrompts(deps);
  return { prompts, log, toasts, resources: () => resources };
}

describe("the connected-folder questions", () => {
  it("names each queued folder's first document in turn, then offers its other entries as resources", async () => {
    const w = world({ "/x/Photos": [{ path: "/x/Photos/a.png", type: "file" }, { path: "/x/Photos/raw", type: "folder" }] });
    w.prompts.askToName([{ folderPath: "/x/Photos", folderName: "Photos" }, { folderPath: "/x/Empty", folderName: "Empty" }]);
    w.prompts.askToName([{ folderPath: "/x/Photos", folderName: "Photos" }]);
    expect(w.prompts.shown.get()).toEqual({ step: "name", folderPath: "/x/Photos", folderName: "Photos" });

    await w.prompts.create("Start");
    expect(w.prompts.shown.get()).toMatchObject({
      step: "resources", filePath: "/x/Photos/Start.md", fileName: "Start.md",
      entries: [{ path: "/x/Photos/a.png", kind: "file" }, { path: "/x/Photos/raw", kind: "directory" }],
    });
    await w.prompts.linkResources();
    expect(w.resources().map((resource) => resource.url)).toEqual(["/x/Photos/a.png", "/x/Photos/raw"]);
    expect(w.log).toEqual(["created /x/Photos/Start.md", "resourceAdd 2: Attached 2 resources; files stay where they are"]);

    // The next folder has nothing but its new document: no resources question.
    expect(w.prompts.shown.get()).toEqual({ step: "name", folderPath: "/x/Empty", folderName: "Empty" });
    await w.prompts.create("Start");
    expect(w.prompts.shown.get()).toBeNull();
  });

  it("says when every entry is already a resource, and records nothing", async () => {
    const w = world({ "/x/F": [{ path: "/x/F/a.txt", type: "file" }] });
    w.prompts.askToName([{ folderPath: "/x/F", folderName: "F" }]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    w.prompts.askToName([{ folderPath: "/x/F", folderName: "F" }]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    expect(w.toasts).toEqual([RESOURCES_ALREADY_THERE]);
    expect(w.log.filter((line) => line.startsWith("resourceAdd"))).toEqual(["resourceAdd 1: Attached 1 resource; files stay where they are"]);
  });

  it("keeps the question open when the document can't be made, and dismissing moves on", async () => {
    const w = world({}, { createFails: true });
    w.prompts.askToName([{ folderPath: "/x/A", folderName: "A" }, { folderPath: "/x/B", folderName: "B" }]);
    await w.prompts.create("Start");
    expect(w.toasts).toEqual(["disk gone"]);
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/A" });
    w.prompts.dismiss();
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/B" });
  });

  it("asks whether a folder moves into the Project, then brings back the question it interrupted", async () => {
    const w = world({});
    w.prompts.askToName([{ folderPath: "/x/A", folderName: "A" }]);
    const asked = w.prompts.askToAdopt("/y/Trip", "Trip", "Travel");
    expect(w.prompts.shown.get()).toEqual({ step: "adopt", folderPath: "/y/Trip", folderName: "Trip", projectName: "Travel" });
    w.prompts.answerAdopt("connect");
    expect(await asked).toBe("connect");
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/A" });
    w.prompts.dismiss();

    const cancelled = w.prompts.askToAdopt("/y/Trip", "Trip", "Travel");
    w.prompts.askToName([{ folderPath: "/x/B", folderName: "B" }]);
    expect(w.prompts.shown.get()).toMatchObject({ step: "adopt" });
    const replacing = w.prompts.askToAdopt("/y/Other", "Other", "Travel");
    expect(await cancelled).toBeNull();
    w.prompts.dismiss();
    expect(await replacing).toBeNull();
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/B" });
  });
});
