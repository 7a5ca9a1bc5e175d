import { act } from "react";
import { describe, expect, it } from "vitest";
import { rootPerTest } from "../../ui/dom";
import { RecentList } from "../../../src/views/sidebar/RecentList";

const mounted = rootPerTest();

const render = (listed: string[], keysWalking: boolean) =>
  act(() => mounted.root.render(<RecentList listed={listed} activeFile={listed[0] ?? null} onOpen={() => undefined} keysWalking={keysWalking} />));
const shown = () => [...mounted.host.querySelectorAll("[data-list-path]")].map((row) => row.getAttribute("data-list-path"));

describe("Recent while the arrow keys walk through it", () => {
  it("keeps its rows where they were as each reached document goes to the front, and takes the new order once the walk ends", () => {
    render(["/a.md", "/b.md", "/c.md"], false);
    render(["/a.md", "/b.md", "/c.md"], true);
    render(["/b.md", "/a.md", "/c.md"], true);
    render(["/c.md", "/b.md", "/a.md"], true);
    expect(shown()).toEqual(["/a.md", "/b.md", "/c.md"]);
    render(["/c.md", "/b.md", "/a.md"], false);
    expect(shown()).toEqual(["/c.md", "/b.md", "/a.md"]);
  });
});
