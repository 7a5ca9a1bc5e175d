// The add form's browser source: the field follows the page the browser shows,
// the page is added at once with its title, and "Browser" opens what was typed.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ResourceAddForm, type ResourceBrowser } from "../../../src/views/sidePanel/ResourceAddForm";
import { click, key, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const field = () => document.querySelector<HTMLInputElement>(".side-panel-add-field")!;
const submit = () => document.querySelector<HTMLButtonElement>(".side-panel-add-submit")!;
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((candidate) => candidate.textContent === text);
const pageTitle = () => document.querySelector(".side-panel-resource-form-page")?.textContent ?? null;
const typeInto = (text: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field(), text);
    field().dispatchEvent(new Event("input", { bubbles: true }));
  });

const DOCS = { url: "https://docs.example.org/guide/start", title: "  Getting started  " };

function form(page: ResourceBrowser["page"], onAdd = vi.fn(), open = vi.fn()) {
  const node = (shown: ResourceBrowser["page"]) => <ResourceAddForm onAdd={onAdd} onClose={() => {}} browser={{ page: shown, open }} />;
  mounted = mount(node(page));
  return { onAdd, open, show: (next: ResourceBrowser["page"]) => mounted!.render(node(next)) };
}

describe("the add form without a browser", () => {
  it("offers no browser source", () => {
    mounted = mount(<ResourceAddForm onAdd={() => {}} onClose={() => {}} />);
    expect(field().placeholder).toBe("Paste a URL");
    expect(button("Browser")).toBeUndefined();
    expect(submit().title).toBe("Add URL");
  });
});

describe("the add form following the browser", () => {
  it("takes the shown page, names it below, and adds it at once with the page's title", () => {
    const { onAdd } = form(DOCS);
    expect(field().placeholder).toBe("Paste a URL or browse to one");
    expect(field().value).toBe(DOCS.url);
    expect(pageTitle()).toBe(DOCS.title);
    expect(submit().title).toBe("Add this page");
    key(field(), "Enter");
    expect(onAdd).toHaveBeenCalledWith({ type: "website", url: DOCS.url, title: "Getting started" });
    // No confirm step for the page itself.
    expect(document.querySelector('input[aria-label="Name"]')).toBeNull();
  });

  it("names an untitled page from its address", () => {
    const { onAdd } = form({ url: "https://www.example.com/pricing-plans", title: " " });
    click(submit());
    expect(onAdd).toHaveBeenCalledWith({ type: "website", url: "https://www.example.com/pricing-plans", title: "Example — Pricing Plans" });
  });

  it("follows each new page, and an edited address goes through the confirm step", () => {
    const { onAdd, show } = form(null);
    expect(field().value).toBe("");
    expect(pageTitle()).toBeNull();
    show(DOCS);
    expect(field().value).toBe(DOCS.url);
    typeInto("example.net/other");
    expect(submit().title).toBe("Add URL");
    click(submit());
    expect(onAdd).not.toHaveBeenCalled();
    expect(document.querySelector<HTMLInputElement>('input[aria-label="Name"]')!.value).toBe("Example — Other");
    click(button("Back")!);
    // The next page the browser shows replaces what was typed.
    show({ url: "https://docs.example.org/guide/next", title: "Next" });
    expect(field().value).toBe("https://docs.example.org/guide/next");
    expect(submit().title).toBe("Add this page");
  });

  it.each([
    ["an empty field", "", undefined],
    ["a typed address", "example.net/x", "https://example.net/x"],
    ["text that is no address", "not an address", undefined],
  ])("Browser with %s opens the browser at %s", (_, typed, address) => {
    const { open } = form(null);
    typeInto(typed);
    click(button("Browser")!);
    expect(button("Browser")!.title).toBe("Browse to a page; the URL field follows it");
    expect(open).toHaveBeenCalledTimes(1);
    expect(open.mock.calls[0]).toEqual(address === undefined ? [undefined] : [address]);
  });

  it("Browser on the shown page leaves the browser where it is", () => {
    const { open } = form(DOCS);
    click(button("Browser")!);
    expect(open.mock.calls[0]).toEqual([undefined]);
  });
});
