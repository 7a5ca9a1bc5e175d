import { describe, expect, it } from "vitest";
import { opensOutside, reorderQuickLinks } from "../../src/app/browserOpening";

const links = ["a", "b", "c", "d"].map((id) => ({ id, url: `https://${id}.example/`, title: id }));
const ids = (list: { id: string }[]) => list.map((link) => link.id).join("");

describe("reordering quick links", () => {
  it.each([
    ["a", "c", "before", "bacd"],
    ["a", "c", "after", "bcad"],
    ["d", "a", "before", "dabc"],
    ["b", "d", "after", "acdb"],
    ["c", "b", "after", "abcd"],
    ["a", "a", "after", "abcd"],
    ["x", "a", "before", "abcd"],
    ["a", "x", "before", "abcd"],
  ] as const)("%s %s… %s", (dragged, target, side, order) => {
    expect(ids(reorderQuickLinks(links, dragged, target, side === "before" ? "before" : "after"))).toBe(order);
  });
});

describe("sites always opened outside", () => {
  it.each([
    ["https://bank.example/login", true],
    ["https://www.bank.example/", true],
    ["https://online.bank.example/", true],
    ["https://notbank.example/", false],
    ["https://bank.example.evil/", false],
    ["https://BANK.example/", true],
  ])("%s → %s", (url, outside) => {
    expect(opensOutside(url, ["bank.example"])).toBe(outside);
  });
});
