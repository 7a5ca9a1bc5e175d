import { act, Suspense } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Component, type ReactNode } from "react";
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

  it("leaves a view whose load failed while shown failed, for its error boundary, until a retry loads it again", async () => {
    let back = false;
    const loader = vi.fn(async () => (back ? { default: View } : Promise.reject(new Error("the file is gone"))));
    const Lazy = lazyWithPreload<{ name: string }>(loader);
    const shown = (attempt: number) => (
      <Caught key={attempt}>
        <Suspense fallback="loading">
          <Lazy name="c" />
        </Suspense>
      </Caught>
    );
    mounted = mount(shown(1));
    await act(async () => {});
    expect(mounted.host.textContent).toBe("failed: the file is gone");
    expect(loader).toHaveBeenCalledOnce();

    back = true;
    await act(async () => void (await Lazy.retry()));
    mounted.render(shown(2));
    await act(async () => {});
    expect(mounted.host.textContent).toBe("Hello c");
    expect(loader).toHaveBeenCalledTimes(2);
  });
});

class Caught extends Component<{ children: ReactNode }, { error: Error | null }> {
  override state: { error: Error | null } = { error: null };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  override render() {
    return this.state.error ? `failed: ${this.state.error.message}` : this.props.children;
  }
}
