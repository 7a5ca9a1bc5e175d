import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { hiddenBlocks } from "../../../src/views/editor/pageFilter";
import { visualHeadings, visualMarkers } from "../../../src/views/editor/visualOutline";
import { detachPage, insertTabMarker, moveUnpagedBundle, renameTabMarker, reorderTabMarkers } from "../../../src/views/editor/visualPages";
import { colorMarkdown } from "../../../src/views/editor/rawColors";
import { makeEditor, markdownOf } from "./harness";

const A = "<!-- @section:a:A -->";
const B = "<!-- @section:b:B -->";
const U = "<!-- @unpaged:u:Unpaged content -->";

let editor: Editor;
afterEach(() => editor?.destroy());

describe("the visual outline", () => {
  it("finds every heading, nested ones too, where it stands after edits before and inside them", () => {
    editor = makeEditor("# Alpha\n\n> ## Beta\n\n- item\n\n  ### Gamma\n\nplain");
    const check = (texts: string[]) => {
      const headings = visualHeadings(editor.state.doc);
      expect(headings.map((heading) => heading.text)).toEqual(texts);
      for (const { pos, text, level } of headings) expect(editor.state.doc.nodeAt(pos)).toMatchObject({ type: { name: "heading" }, textContent: text, attrs: { level } });
    };
    check(["Alpha", "Beta", "Gamma"]);
    editor.commands.insertContentAt(1, "First ");
    check(["First Alpha", "Beta", "Gamma"]);
    editor.commands.insertContentAt(0, "<p>before</p>");
    check(["First Alpha", "Beta", "Gamma"]);
  });
});

describe("page operations in the visual editor", () => {
  it("reorders pages behind the prefix and unpaged stretches", () => {
    editor = makeEditor(`pre\n\n${A}\n\na\n\n${U}\n\nu\n\n${B}\n\nb`);
    expect(reorderTabMarkers(editor, ["a", "b"])).toBe(false);
    expect(reorderTabMarkers(editor, ["b"])).toBe(true);
    expect(markdownOf(editor)).toBe(`pre\n\n${U}\n\nu\n\n${B}\n\nb\n\n${A}\n\na`);
  });

  it("detaches and renames pages", () => {
    editor = makeEditor(`${A}\n\na\n\n${B}\n\nb`);
    detachPage(editor, "a");
    renameTabMarker(editor, "b", "Second");
    expect(markdownOf(editor)).toBe(`${U.replace(":u:", ":a:")}\n\na\n\n<!-- @section:b:Second -->\n\nb`);
  });

  it("adds a page at the end after existing pages, followed by an empty paragraph", () => {
    editor = makeEditor(`${A}\n\na`);
    insertTabMarker(editor, "n", "New");
    expect(editor.state.doc.lastChild!.type.name).toBe("paragraph");
    expect(markdownOf(editor)).toBe(`${A}\n\na\n\n<!-- @section:n:New -->`);
  });

  it("moves the unpaged prefix behind a page, and refuses without that page", () => {
    editor = makeEditor(`pre\n\n${A}\n\na`);
    expect(moveUnpagedBundle(editor, "__unpaged-prefix__", "nope", editor.state.doc.content.size)).toBe(false);
    expect(moveUnpagedBundle(editor, "__unpaged-prefix__", "a", editor.state.doc.content.size)).toBe(true);
    expect(markdownOf(editor)).toBe(`${A}\n\na\n\npre`);
  });

  it("hides everything outside the active page", () => {
    editor = makeEditor(`pre\n\n${A}\n\na\n\n${B}\n\nb`);
    const markers = visualMarkers(editor.state.doc);
    expect(markers.map((marker) => marker.id)).toEqual(["__unpaged-prefix__", "a", "b"]);
    const hidden = hiddenBlocks(editor.state.doc, "a").map(({ from }) => editor.state.doc.resolve(from).nodeAfter!.textContent || editor.state.doc.resolve(from).nodeAfter!.attrs.id);
    expect(hidden).toEqual(["pre", "a", "b", "b"]);
    expect(hiddenBlocks(editor.state.doc, "missing")).toEqual([]);
  });
});

describe("raw colouring", () => {
  it("colours syntax left to right, the first match winning", () => {
    const runs = colorMarkdown("# T\n**b** `c` [l](u) https://x.test *i*\n```\n*no*\n```");
    expect(runs.filter((run) => run.color).map((run) => [run.color, run.text])).toEqual([
      ["title", "# T"],
      ["bold", "**b**"],
      ["code", "`c`"],
      ["url", "[l](u)"],
      ["url", "https://x.test"],
      ["italic", "*i*"],
      ["code", "```\n*no*\n```"],
    ]);
    expect(runs.map((run) => run.text).join("")).toBe("# T\n**b** `c` [l](u) https://x.test *i*\n```\n*no*\n```");
  });
});
