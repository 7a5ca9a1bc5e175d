import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { FileOperationsHost } from "../../../src/app/fileOperations/FileOperationsHost";
import { FolderPrompts } from "../../../src/app/fileOperations/folderPrompt";
import type { FrameFileOperations } from "../../../src/app/fileOperations/frameFileOperations";
import { createStateCell, type DocumentData } from "../../../src/stores/activation";

const actFlag = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
const actBefore = actFlag.IS_REACT_ACT_ENVIRONMENT;
beforeAll(() => void (actFlag.IS_REACT_ACT_ENVIRONMENT = true));
afterAll(() => void (actFlag.IS_REACT_ACT_ENVIRONMENT = actBefore));

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("the connected-folder questions on the page", () => {
  it("asks the Project question, then names the folder's first document and offers its files", async () => {
    const created: string[] = [];
    const prompts = new FolderPrompts({
      createUnique: async (folder, name) => (created.push(`${folder}/${name}.md`), { path: `${folder}/${name}.md`, fileName: `${name}.md` }),
      readDirectory: async (path) => ({ children: [{ path: `${path}/a.png`, type: "file" }] }),
      authorizationStatus: async () => ({ authorized: true }),
      changeMetadata: async (_path, change) => change({ resources: [] } as unknown as DocumentData),
      recordUndo: () => undefined,
      recording: (work) => work(),
      newId: () => "id",
      now: () => new Date(0),
      showErrorToast: () => undefined,
      log: () => undefined,
    });
    const files = { newFolderIn: createStateCell<string | null>(null), folderPrompts: prompts } as unknown as FrameFileOperations;
    const host = document.body.appendChild(document.createElement("div"));
    await act(async () => (root = createRoot(host)).render(<FileOperationsHost files={files} />));
    const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

    let answer: Promise<unknown> = Promise.resolve();
    await act(async () => void (answer = prompts.askToAdopt("/y/Trip", "Trip", "Travel")));
    await act(async () => button("Only connect").click());
    expect(await answer).toBe("connect");

    await act(async () => prompts.askToName([{ folderPath: "/y/Trip", folderName: "Trip" }]));
    const input = document.querySelector<HTMLInputElement>("input[aria-label='File name']")!;
    expect(input.value).toBe("Trip");
    await act(async () => button("Create").click());
    expect(created).toEqual(["/y/Trip/Trip.md"]);
    expect(document.querySelector(".dialog-message")!.textContent).toContain("Link the 1 item in “Trip” to the Resources of Trip.md");
    await act(async () => button("Not now").click());
    expect(document.querySelector(".folder-prompt")).toBeNull();
  });
});
