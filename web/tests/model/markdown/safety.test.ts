import { afterEach, describe, expect, it } from "vitest";
import { isAllowedLinkAddress, linkScheme, markdownToHtml, parseInertHtml } from "../../../src/model/markdown";
import { read, roundTrip, schema } from "./fixtures";

declare global {
  var hostileRan: boolean | undefined;
}

afterEach(() => {
  delete globalThis.hostileRan;
});

function links(text: string): string[] {
  const found: string[] = [];
  read(text).descendants((node) => {
    for (const mark of node.marks) if (mark.type.name === "link") found.push(mark.attrs.href);
  });
  return found;
}

describe("hostile documents", () => {
  it.each([
    ["image with an error handler", '<img src="x" onerror="globalThis.hostileRan = true">'],
    ["script block", "<script>globalThis.hostileRan = true</script>"],
    ["svg with an onload handler", '<svg onload="globalThis.hostileRan = true"></svg>'],
    ["handler on a marker's name", '<!-- @tab:a:"><img src=x onerror="globalThis.hostileRan = true"> -->'],
  ])("never runs or attaches %s", async (_name, text) => {
    const before = document.body.innerHTML;
    const parsed = read(`Text\n\n${text}\n\nMore`);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(globalThis.hostileRan).toBeUndefined();
    expect(document.body.innerHTML).toBe(before);
    parsed.descendants((node) => void expect(["paragraph", "text", "tabMarker"]).toContain(node.type.name));
  });

  it("places HTML only into a detached document, never into the live page", () => {
    const property = Object.getOwnPropertyDescriptor(Element.prototype, "innerHTML")!;
    const owners: Document[] = [];
    Object.defineProperty(Element.prototype, "innerHTML", {
      ...property,
      set(this: Element, html: string) {
        owners.push(this.ownerDocument);
        property.set!.call(this, html);
      },
    });
    try {
      read('<img src="x" onerror="globalThis.hostileRan = true">');
    } finally {
      Object.defineProperty(Element.prototype, "innerHTML", property);
    }
    expect(owners.length).toBeGreaterThan(0);
    expect(owners.every((owner) => owner !== document && owner.defaultView === null)).toBe(true);
  });

  it("escapes a marker's id and name in its HTML form", () => {
    expect(markdownToHtml('<!-- @tab:a&b:"<x>" -->')).toContain('data-id="a&amp;b" data-name="&quot;&lt;x&gt;&quot;"');
    expect(read('<!-- @tab:a&b:"<x>" -->').firstChild!.attrs).toEqual({ id: "a&b", name: '"<x>"', kind: "page" });
  });

  it.each([
    ["[x](javascript:alert(1))", []],
    ['<a href="javascript:alert(1)">x</a>', []],
    ['<a href="java&#x09;script:alert(1)">x</a>', []],
    ['<a href="data:text/html,hi">x</a>', []],
    ['<a href="ftp://x.test/a">x</a>', []],
    ["[c](addressbook://ab12)", ["addressbook://ab12"]],
    ["[m](mailto:a@b.test) [t](tel:+100)", ["mailto:a@b.test", "tel:+100"]],
    ["[r](notes/a.md) [h](#top)", ["notes/a.md", "#top"]],
  ])("link marks of %s", (text, expected) => {
    expect(links(text)).toEqual(expected);
  });

  it("keeps the text of a refused link", () => {
    expect(parseInertHtml('<p><a href="vbscript:x">keep me</a></p>', schema).textContent).toBe("keep me");
  });

  it.each([
    ["https://x.test", true],
    ["HTTP://x.test", true],
    ["addressbook://a", true],
    ["relative/path.md", true],
    [" javascript:alert(1)", false],
    ["java\tscript:alert(1)", false],
    ["java\u0000script:x", false],
    ["file:///etc/passwd", false],
  ])("allows the address %j: %s", (address, allowed) => {
    expect(isAllowedLinkAddress(address)).toBe(allowed);
  });

  it("finds the scheme after removing whitespace and control characters", () => {
    expect(linkScheme(" Ja\nVa\u0001Script:x")).toBe("javascript");
    expect(linkScheme("notes/a:b")).toBeNull();
  });

  it("writes back text that looked like a refused link without running it", () => {
    expect(roundTrip("[x](javascript:alert(1))")).toBe("\\[x\\](javascript:alert(1))");
  });
});
