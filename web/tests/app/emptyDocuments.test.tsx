import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EMPTY_CHECK_CONCURRENCY, useWithoutEmptyDocuments, withoutEmptyDocuments, type EmptyCheckSources } from "../../src/app/emptyDocuments";
import { mount, type Mounted } from "../ui/dom";

describe("documents left out of Folder and Project views", () => {
  const bodies: Record<string, string> = { "/a.md": "text", "/blank.md": " \n\t\n", "/empty.md": "", "/current.md": "" };
  it.each([
    ["blank and empty documents are left out", null, ["/a.md", "/blank.md", "/empty.md"], ["/a.md"]],
    ["the current document stays even when empty", "/current.md", ["/current.md", "/blank.md", "/a.md"], ["/current.md", "/a.md"]],
    ["a document whose text is not known yet stays", null, ["/unknown.md", "/empty.md"], ["/unknown.md"]],
  ])("%s", (_case, active, paths, expected) => {
    expect(withoutEmptyDocuments(paths, active, (path) => bodies[path])).toEqual(expected);
  });
});

describe("the view's list as texts become known", () => {
  let mounted: Mounted | undefined;
  afterEach(() => {
    mounted?.unmount();
    mounted = undefined;
  });

  function world() {
    const bodies = new Map<string, string>([["/a.md", "text"]]);
    const listeners = new Set<() => void>();
    let finish!: () => void;
    const loaded = new Promise<void>((resolve) => (finish = resolve));
    const sources: EmptyCheckSources = {
      getBodyByPath: (path) => bodies.get(path),
      subscribe: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
      loadDocumentDataBatch: vi.fn(async (paths, options) => {
        await loaded;
        for (const path of paths) {
          if (path === "/broken.md") options.onError?.(path, new Error("denied"));
          else bodies.set(path, path === "/blank.md" ? "  \n" : "words");
        }
        listeners.forEach((listener) => listener());
        return {};
      }),
    };
    return { sources, finish };
  }

  function View(props: { paths: string[]; showEmpty: boolean; sources: EmptyCheckSources }) {
    const shown = useWithoutEmptyDocuments(props.paths, "/a.md", props.showEmpty, props.sources);
    return <p>{shown.join(",")}</p>;
  }

  it("reads the unknown texts four at a time, logs a text it cannot read and leaves out what turned out blank", async () => {
    const { sources, finish } = world();
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    mounted = mount(<View paths={["/a.md", "/blank.md", "/full.md", "/broken.md"]} showEmpty={false} sources={sources} />);
    expect(mounted.host.textContent).toBe("/a.md,/blank.md,/full.md,/broken.md");
    expect(sources.loadDocumentDataBatch).toHaveBeenCalledWith(["/blank.md", "/full.md", "/broken.md"], expect.objectContaining({ concurrency: EMPTY_CHECK_CONCURRENCY }));
    await act(async () => finish());
    expect(mounted.host.textContent).toBe("/a.md,/full.md,/broken.md");
    expect(errors).toHaveBeenCalledWith("View: could not read", "/broken.md", expect.any(Error));
    errors.mockRestore();
  });

  it("shows every document and reads nothing with Show empty files on", () => {
    const { sources } = world();
    mounted = mount(<View paths={["/a.md", "/blank.md"]} showEmpty sources={sources} />);
    expect(mounted.host.textContent).toBe("/a.md,/blank.md");
    expect(sources.loadDocumentDataBatch).not.toHaveBeenCalled();
  });
});
