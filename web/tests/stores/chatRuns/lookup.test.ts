import { describe, expect, it, vi } from "vitest";
import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import { chatRunManager, type ChatRunDeps } from "../../../src/stores/chatRuns";
import { MemoryFiles } from "../documentStore/memoryFiles";

describe("the run manager of a document store", () => {
  it("is made once per store and shared by every later caller", () => {
    const deps = vi.fn(() => ({ port: {}, conversations: {} }) as unknown as ChatRunDeps);
    const one = new DocumentStore(new MemoryFiles(), documentCodec);
    const other = new DocumentStore(new MemoryFiles(), documentCodec);
    const first = chatRunManager(one, deps);
    expect(chatRunManager(one, deps)).toBe(first);
    expect(chatRunManager(other, deps)).not.toBe(first);
    expect(deps).toHaveBeenCalledTimes(2);
  });
});
