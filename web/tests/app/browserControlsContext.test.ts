import { describe, expect, it } from "vitest";
import { savedWebsiteUrls } from "../../src/app/browserControlsContext";
import type { Resource } from "../../src/model/documents/types";

const resource = (fields: Partial<Resource>): Resource => ({ id: "r", type: "website", title: "", url: "", ...fields }) as Resource;

describe("the open document's websites as the strip gets them", () => {
  it.each<[string, Resource[] | undefined, string[] | undefined]>([
    ["no open document", undefined, undefined],
    ["a document without resources", [], []],
    [
      "websites normalised and unique, files and deleted ones left out",
      [
        resource({ url: "Example.com" }),
        resource({ url: "https://example.com/" }),
        resource({ url: "https://b.example/x", deleted: true } as Partial<Resource>),
        resource({ type: "file", url: "/home/u/a.png" }),
        resource({ url: "not an address" }),
        resource({ url: "http://127.0.0.1:8000/p" }),
      ],
      ["https://example.com/", "http://127.0.0.1:8000/p"],
    ],
  ])("%s", (_, resources, expected) => {
    expect(savedWebsiteUrls(resources)).toEqual(expected);
  });
});
