import { describe, expect, it } from "vitest";
import { remappedDocuments, withoutDocuments } from "../../../src/app/externalChanges/documentPaths";
import { INITIAL_DOCUMENT_SET, type DocumentSetState } from "../../../src/stores/activation";

const withHistory = (entries: string[], index: number, activeFile: string | null = null): DocumentSetState => ({
  ...INITIAL_DOCUMENT_SET,
  activeFile,
  history: { entries, index, skipOnce: null },
});

describe("Back and Forward history after paths move or go", () => {
  it.each([
    ["A, B, A at 2 without B is the single entry A at 0", ["/w/A.md", "/w/B.md", "/w/A.md"], 2, "/w/B.md", { entries: ["/w/A.md"], index: 0 }],
    ["the index stays on the last kept entry at or before it", ["/w/A.md", "/w/B.md", "/w/C.md", "/w/D.md"], 2, "/w/C.md", { entries: ["/w/A.md", "/w/B.md", "/w/D.md"], index: 1 }],
    ["with every earlier entry gone the index is 0", ["/w/B.md", "/w/C.md"], 0, "/w/B.md", { entries: ["/w/C.md"], index: 0 }],
    ["a folder takes everything under it", ["/w/f/A.md", "/w/B.md", "/w/f/C.md"], 2, "/w/f", { entries: ["/w/B.md"], index: 0 }],
    ["an emptied history has the index -1", ["/w/A.md"], 0, "/w/A.md", { entries: [], index: -1 }],
  ])("forgetting: %s", (_, entries, index, gone, expected) => {
    const { history } = withoutDocuments(withHistory(entries, index, "/w/D.md"), gone);
    expect({ entries: history.entries, index: history.index }).toEqual(expected);
  });

  it("a rename onto a path next to itself in the history leaves one entry", () => {
    const { history } = remappedDocuments(withHistory(["/w/A.md", "/w/B.md", "/w/C.md"], 2), "/w/B.md", "/w/A.md");
    expect({ entries: history.entries, index: history.index }).toEqual({ entries: ["/w/A.md", "/w/C.md"], index: 1 });
  });
});
