// @vitest-environment node
// Design files: the stored text, and every rule a record or a file must meet.
import { describe, expect, it } from "vitest";

import {
  DAMAGED_DESIGN, FILENAME_MISMATCH, FILE_IDENTITY_MISMATCH, HTML_WITH_STRUCTURE, INVALID_ENVELOPE, DESIGN_BODY_START, designFileBody,
  designFileText, readDesignFile, validateDesign,
} from "../../../src/model/canvas";
import { DESIGN_ID, definition, htmlDesign } from "./fixtures";

const partsOf = (text: string, fileName = `${DESIGN_ID}.md`) => {
  const body = text.slice(text.indexOf("# Design"));
  const [, version, id] = /velmarDesign: \{version: (\d), id: ([^}]+)\}/.exec(text)!;
  return { identity: { version: Number(version), id }, body, fileName };
};

describe("design files", () => {
  it("write the record under its marker with angle brackets escaped, and read it back unchanged", () => {
    const record = htmlDesign({ html: "<p>--> & <!-- </p>", favoriteImageIds: [], conversationId: "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c" });
    const text = designFileText(record);
    expect(text.startsWith(`---\nvelmarDesign: {version: 1, id: ${DESIGN_ID}}\n---\n${DESIGN_BODY_START}`)).toBe(true);
    expect(text.endsWith("\n-->\n")).toBe(true);
    const json = text.slice(text.indexOf(DESIGN_BODY_START) + DESIGN_BODY_START.length, -5);
    expect(json).not.toMatch(/[<>]/);
    expect(readDesignFile(partsOf(text))).toEqual(record);
    expect(designFileBody(readDesignFile(partsOf(text)))).toBe(text.slice(text.indexOf("# Design")));
  });

  it.each([
    ["a version outside 1 and 2", { version: 3 }, DAMAGED_DESIGN],
    ["an id that is not a UUID", { id: "poster" }, DAMAGED_DESIGN],
    ["a blank title", { title: "  " }, DAMAGED_DESIGN],
    ["a title of 201 characters", { title: "t".repeat(201) }, DAMAGED_DESIGN],
    ["HTML of 200,001 characters", { html: "h".repeat(200_001) }, DAMAGED_DESIGN],
    ["CSS of 50,001 characters", { css: "c".repeat(50_001) }, DAMAGED_DESIGN],
    ["21 source paths", { sourcePaths: Array.from({ length: 21 }, (_, i) => `/lib/${i}.md`) }, DAMAGED_DESIGN],
    ["a relative source path", { sourcePaths: ["lib/notes.md"] }, DAMAGED_DESIGN],
    ["a hidden segment", { sourcePaths: ["/lib/.secret/notes.md"] }, DAMAGED_DESIGN],
    ["an empty segment", { sourcePaths: ["/lib//notes.md"] }, DAMAGED_DESIGN],
    ["a backslash", { sourcePaths: ["/lib\\notes.md"] }, DAMAGED_DESIGN],
    ["a control character", { sourcePaths: ["/lib/no\ntes.md"] }, DAMAGED_DESIGN],
    ["a source that is not Markdown", { sourcePaths: ["/lib/notes.txt"] }, DAMAGED_DESIGN],
    ["repeated favourites", { favoriteImageIds: [DESIGN_ID, DESIGN_ID] }, DAMAGED_DESIGN],
    ["49 favourites on an HTML design", { favoriteImageIds: Array.from({ length: 49 }, (_, i) => `${String(i).padStart(8, "0")}-1111-4111-8111-111111111111`) }, DAMAGED_DESIGN],
    ["an unreadable date", { updatedAt: "yesterday" }, DAMAGED_DESIGN],
    ["a damaged AI source", { aiSource: { version: 1 } as never }, DAMAGED_DESIGN],
    ["a structured design without its definition", { version: 2, html: "", css: "" }, INVALID_ENVELOPE],
    ["a structured design with HTML", { version: 2, css: "", structured: definition() as never }, INVALID_ENVELOPE],
    ["an HTML design with a definition", { structured: definition() as never }, HTML_WITH_STRUCTURE],
  ])("refuse %s", (_, change, message) => {
    expect(() => validateDesign({ ...htmlDesign(), ...change })).toThrow(message);
  });

  it("accept a structured design with empty HTML and CSS", () => {
    const record = htmlDesign({ version: 2, html: "", css: "", structured: definition() as never });
    expect(readDesignFile(partsOf(designFileText(record)))).toEqual(record);
  });

  it.each([
    ["front matter of another version", (p: ReturnType<typeof partsOf>) => ({ ...p, identity: { version: 7, id: DESIGN_ID } }), DAMAGED_DESIGN],
    ["a body without its closing marker", (p: ReturnType<typeof partsOf>) => ({ ...p, body: p.body.slice(0, -5) }), DAMAGED_DESIGN],
    ["JSON that does not parse", (p: ReturnType<typeof partsOf>) => ({ ...p, body: `${DESIGN_BODY_START}{\n-->\n` }), DAMAGED_DESIGN],
    ["front matter naming another design", (p: ReturnType<typeof partsOf>) => ({ ...p, identity: { version: 1, id: "22222222-2222-4222-8222-222222222222" } }), FILE_IDENTITY_MISMATCH],
    ["front matter naming the other format", (p: ReturnType<typeof partsOf>) => ({ ...p, identity: { version: 2, id: DESIGN_ID } }), FILE_IDENTITY_MISMATCH],
    ["a file renamed by hand", (p: ReturnType<typeof partsOf>) => ({ ...p, fileName: "22222222-2222-4222-8222-222222222222.md" }), FILENAME_MISMATCH],
  ])("refuse to read %s", (_, change, message) => {
    expect(() => readDesignFile(change(partsOf(designFileText(htmlDesign()))))).toThrow(message);
  });
});
