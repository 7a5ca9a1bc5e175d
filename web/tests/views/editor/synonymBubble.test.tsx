import type { Editor } from "@tiptap/core";
import { act, createRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { SynonymBubble } from "../../../src/views/editor/synonyms/SynonymBubble";
import { SYNONYMS_FAILED, SynonymLookup, type SynonymLookupOptions } from "../../../src/views/editor/synonyms/synonymLookup";
import { makeEditor, markdownOf } from "./harness";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("the synonym bubble", () => {
  let host: HTMLDivElement;
  let root: Root;
  let editor: Editor;
  let answers: Map<string, { ok: boolean; body: unknown }>;
  let asked: string[];

  const fetchFake: SynonymLookupOptions["fetch"] = async (url) => {
    asked.push(url);
    const answer = answers.get((new URL(url).searchParams.get("rel_syn") ?? "").toLowerCase()) ?? { ok: false, body: null };
    return { ok: answer.ok, json: async () => answer.body };
  };

  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    asked = [];
    answers = new Map([["happy", { ok: true, body: [{ word: "glad", score: 3 }, { word: "cheerful" }] }]]);
  });
  afterEach(() => {
    act(() => root.unmount());
    editor?.destroy();
    host.remove();
  });

  function mount(markdown: string) {
    editor = makeEditor(markdown);
    // The test engine draws nothing: every position sits at the origin.
    editor.view.coordsAtPos = () => ({ left: 0, right: 0, top: 0, bottom: 0 });
    const area = createRef<HTMLElement>();
    (area as { current: HTMLElement }).current = editor.view.dom as HTMLElement;
    const lookup = new SynonymLookup({ origin: "https://words.test", fetch: fetchFake });
    act(() => root.render(<SynonymBubble editor={editor} area={area} lookup={lookup} />));
  }
  const select = (text: string) =>
    act(() => {
      let from = 0;
      editor.state.doc.descendants((node, pos) => {
        if (node.isText && node.text!.includes(text)) from = pos + node.text!.indexOf(text);
      });
      editor.commands.setTextSelection({ from, to: from + text.length });
    });
  const button = (label: string) => [...host.querySelectorAll("button")].find((candidate) => candidate.textContent === label);
  const press = async (label: string) => {
    await act(async () => void button(label)!.click());
    await act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));
  };

  it("offers synonyms for a word and puts the choice in place, in the selection's case", async () => {
    mount("I am HAPPY today.");
    select("HAPPY");
    await press("Show synonyms");
    expect([...host.querySelectorAll(".synonym-bubble__words button")].map((word) => word.textContent)).toEqual(["glad", "cheerful"]);
    await press("glad");
    expect(markdownOf(editor)).toBe("I am GLAD today.");
    expect(host.querySelector(".synonym-bubble")).toBeNull();
  });

  it("offers nothing for three words", () => {
    mount("one two three");
    select("one two three");
    expect(host.querySelector(".synonym-bubble")).toBeNull();
  });

  it("shows the failure with a retry, and no synonyms when there are none", async () => {
    answers.set("sad", { ok: true, body: [] });
    mount("Sad and odd.");
    select("odd");
    await press("Show synonyms");
    expect(host.textContent).toContain(SYNONYMS_FAILED);
    answers.set("odd", { ok: true, body: [{ word: "strange" }] });
    await press("Retry");
    expect(button("strange")).toBeDefined();

    select("Sad");
    await press("Show synonyms");
    expect(host.textContent).toContain("No synonyms found");
    expect(asked).toHaveLength(3);
  });
});
