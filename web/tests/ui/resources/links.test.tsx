import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { findLinks, linkifyText } from "../../../src/ui";
import { FakeShell, removeShell } from "../../platform/fakeShell";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("links in text", () => {
  it.each([
    ["See (https://example.com/a).", [{ text: "See (" }, { url: "https://example.com/a" }, { text: ")." }]],
    ["Read https://en.example.org/wiki/Thing_(idea) now", [{ text: "Read " }, { url: "https://en.example.org/wiki/Thing_(idea)" }, { text: " now" }]],
    ["“https://example.com/q?x=1”…", [{ text: "“" }, { url: "https://example.com/q?x=1" }, { text: "”…" }]],
    ["<http://a.example/b>, then", [{ text: "<" }, { url: "http://a.example/b" }, { text: ">, then" }]],
    ["two http://a.example and https://b.example/[x]]", [{ text: "two " }, { url: "http://a.example" }, { text: " and " }, { url: "https://b.example/[x]" }, { text: "]" }]],
    ["no links, www.example.com stays text", [{ text: "no links, www.example.com stays text" }]],
    ["http://", [{ text: "http://" }]],
  ])("%j", (text, runs) => {
    expect(findLinks(text)).toEqual(runs);
  });

  describe("rendered", () => {
    let shell: FakeShell;
    let host: HTMLDivElement;
    beforeEach(() => {
      shell = new FakeShell().install();
      host = document.body.appendChild(document.createElement("div"));
    });
    afterEach(() => {
      host.remove();
      removeShell();
    });

    const render = (onError?: (error: unknown) => void) => {
      const root = createRoot(host);
      act(() => root.render(<p onClick={parentClick}>{linkifyText("Go to https://example.com/x.", onError)}</p>));
      return host.querySelector("a.task-link")!;
    };
    const parentClick = vi.fn();

    it("opens the address in the default browser without passing the click on", async () => {
      const link = render();
      expect(link.textContent).toBe("https://example.com/x");
      expect(host.textContent).toBe("Go to https://example.com/x.");
      const click = new MouseEvent("click", { bubbles: true, cancelable: true });
      act(() => void link.dispatchEvent(click));
      expect(click.defaultPrevented).toBe(true);
      expect(parentClick).not.toHaveBeenCalled();
      expect(shell.calls.at(-1)).toEqual({ name: "open_url", args: { url: "https://example.com/x", background: false } });
    });

    it("hands a failure to the error callback", async () => {
      shell.fail("open_url", { code: "unsupported", message: "No browser" });
      const onError = vi.fn();
      const link = render(onError);
      await act(async () => void link.dispatchEvent(new MouseEvent("click", { bubbles: true })));
      expect(onError).toHaveBeenCalledWith({ code: "unsupported", message: "No browser" });
    });
  });
});
