import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AiOverviewDialog, type OverviewRepository } from "../../../src/views/aiChat/AiOverviewDialog";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const repository: OverviewRepository = {
  findIdByPath: () => undefined,
  captureRecoveryContents: () => "",
  pruneCleanCache: () => undefined,
  list: () => [],
  get: () => undefined,
  subscribe: () => () => undefined,
} as unknown as OverviewRepository;

const progress = () => document.querySelector(".ai-overview .ai-chat-note")?.textContent;
const nextButton = () => [...document.querySelectorAll("button")].find((b) => b.textContent === "Read next 100 documents");

describe("the conversations overview dialog", () => {
  it("reads the first 100 owners, then 100 more on each request until all are read", async () => {
    const documents = Array.from({ length: 250 }, (_, i) => ({ path: `/lib/doc-${i}.md` }));
    const list = vi.fn(async () => []);
    mounted = mount(<AiOverviewDialog documents={documents} conversations={{ list }} repository={repository} jobs={[]} onOpen={async () => {}} onClose={() => {}} />);
    for (const read of [100, 200, 250]) {
      await vi.waitFor(() => expect(progress()).toBe(`0 conversations · ${read} of 250 documents checked`), { timeout: 10_000 });
      expect(list).toHaveBeenCalledTimes(read === 100 ? 100 : read === 200 ? 300 : 550);
      if (read < 250) await act(async () => nextButton()!.click());
    }
    expect(nextButton()).toBeUndefined();
  });
});
