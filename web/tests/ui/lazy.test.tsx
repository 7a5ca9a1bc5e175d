import { act, Suspense } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyWithPreload } from "../../src/ui";
import { mount, type Mounted } from "./dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const View = ({ name }: { name: string }) => <span>Hello {name}</span>;

describe("lazyWithPreload", () => {
  it("starts the load once, whether preloaded or rendered", async () => {
    const loader = vi.fn(async () => ({ default: View }));
    const Lazy = lazyWithPreload(loader);
    await Lazy.preload();
    mounted = mount(<Suspense fallback="loading"><Lazy name="pane" /></Suspense>);
    await act(async () => {});
    expect(mounted.host.textContent).toBe("Hello pane");
    expect(loader).toHaveBeenCalledOnce();
  });

  it("tries again on the next use after a failed load", async () => {
    const loader = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValue({ default: View });
    const Lazy = lazyWithPreload<{ name: string }>(loader);
    await expect(Lazy.preload()).rejects.toThrow("offline");
    mounted = mount(<Suspense fallback="loading"><Lazy name="b" /></Suspense>);
    await act(async () => {});
    expect(mounted.host.textContent).toBe("Hello b");
    expect(loader).toHaveBeenCalledTimes(2);
  });
});
