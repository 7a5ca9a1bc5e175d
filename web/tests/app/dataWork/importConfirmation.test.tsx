import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DataWork, type DataWorkFrame } from "../../../src/app/dataWork";
import { ImportConfirmation } from "../../../src/app/dataWork/ImportConfirmation";
import { click, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const inspection = {
  archiveRevision: "r",
  suggestedFolderName: "Velmar Import",
  appStateLayoutText: JSON.stringify({
    schemaVersion: 2,
    data: { projectLayout: { version: 1, migrationStatus: "organized", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] } },
  }),
  documentCount: 1,
  placeholderCount: 0,
  reconnectingCount: 0,
};

function dataWork() {
  const client = {
    pickTransferArchiveGrant: vi.fn(async () => ({ path: "/a.velmar" })),
    inspectTransferArchiveV1: vi.fn(async () => inspection),
    pickTransferImportParentGrant: vi.fn(async () => null),
    applyTransferArchiveV1: vi.fn(),
  };
  const frame = {
    client, settings: () => ({}), updateSettings: vi.fn(), mayRun: () => true, makeEverythingDurable: vi.fn(async () => undefined),
    appStatePath: () => null, beginTransfer: vi.fn(), endTransfer: vi.fn(), pauseSaving: () => () => undefined, reload: vi.fn(), showErrorToast: vi.fn(),
  } as unknown as DataWorkFrame;
  return { work: new DataWork(frame), client };
}

const button = (text: string) => [...document.querySelectorAll(".confirm-dialog button")].find((b) => b.textContent === text)!;

describe("the import question", () => {
  it.each([
    ["Cancel", "Import cancelled. Nothing was changed.", false],
    ["Import", "Import cancelled. Nothing was changed.", true],
  ])("answered with %s, the import goes on only when confirmed", async (answer, status, asksForParent) => {
    const { work, client } = dataWork();
    mounted = mount(<ImportConfirmation work={work} />);
    let running!: Promise<void>;
    await act(async () => {
      running = work.importArchive();
      await vi.waitFor(() => expect(work.state.get().importQuestion).not.toBeNull());
    });
    expect(document.querySelector(".confirm-dialog .dialog-title")?.textContent).toBe("Import 1 Markdown file and the portable profile and settings?");
    expect(document.querySelector(".confirm-dialog .dialog-message")?.textContent).toMatch(/^0 linked local items become Needs sync placeholders\./);
    click(button(answer));
    await act(() => running);
    // A declined question never reaches the folder picker; a confirmed one does (and is cancelled there).
    expect(client.pickTransferImportParentGrant).toHaveBeenCalledTimes(asksForParent ? 1 : 0);
    expect(work.state.get()).toMatchObject({ importQuestion: null, transfer: null, transferStatus: status });
    expect(document.querySelector(".confirm-dialog")).toBeNull();
  });
});
