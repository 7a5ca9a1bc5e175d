// The one editing surface for a Markdown document: a visual editor, or raw text
// when the visual editor could not write the text back unchanged.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { EditorContent } from "@tiptap/react";
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { LoadingSign } from "../../ui";
import {
  detachMarkdownPage,
  extractMarkdownOutline,
  IncrementalMarkdownWriter,
  insertMarkdownPage,
  isAllowedLinkAddress,
  moveRawUnpagedBundle,
  parseMarkdown,
  renameMarkdownPage,
  reorderMarkdownPages,
  topBlockCount,
  type MarkdownHeading,
  type MarkdownMarker,
} from "../../model/markdown";
import { useEditingMode, valueKey, type ValueMark } from "./editingMode";
import { PauseWatch } from "./idleSlices";
import { releaseEditor, retireEditor, showInEditor, takeEditor, type KeptEditor } from "./keptEditor";
import { pageFilterKey } from "./pageFilter";
import { RawEditHistory, rawLinkMarkdown } from "./rawHistory";
import { visualPosAtRawOffset } from "./rawCaret";
import { rawLineTop } from "./rawLineTop";
import { RawMarkdownView } from "./RawMarkdownView";
import { revealPlace } from "./revealPlace";
import { SynonymBubble } from "./synonyms/SynonymBubble";
import { SynonymLookup } from "./synonyms/synonymLookup";
import { openDocument } from "./tailLoading";
import { restoreTableWidths, type TableWidthEntry } from "./tables/tableWidths";
import { TableWidthReporter } from "./tables/widthReports";
import { visualHeadings, visualMarkers } from "./visualOutline";
import * as visualPages from "./visualPages";
import "./MarkdownEditor.css";

export const RAW_EDITING_NOTICE = "Raw editing is active to preserve Markdown syntax not supported by the visual editor.";
export const OUTLINE_DELAY_MS = 120;
const SCROLL_OFFSET_PX = 80;
// Runs work the first paint need not wait for once the page is idle.
const whenIdle = (work: () => void) => void (typeof requestIdleCallback === "function" ? requestIdleCallback(work) : setTimeout(work, 0));
// Work as soon as the next frame is drawn: a long document's first screen is
// shown before the rest is read, and a frame is drawn between its chunks. Not
// in idle time, which the engine gave only tens of milliseconds after each.
const afterNextFrame = (work: () => void) => void requestAnimationFrame(() => setTimeout(work, 0));
// A long document's Markdown is written ahead in slices of idle time once the
// user pauses, so a key press never waits behind the whole text nor a slice;
// its outline waits for idle time too.
const IDLE_SLICE_MS = 8;
const BLOCKS_PER_SLICE_STEP = 64;
const OUTLINE_AT_ONCE_BLOCKS = 1000;
// One cache of looked-up words for every editor of the page.
const synonymLookup = new SynonymLookup();

/**
 * Operations a host calls on a mounted editor. Each acts on the visual document,
 * or, while raw, on the text as an edit that undo and redo know about.
 */
export interface MarkdownEditorHandle {
  focus(): void;
  focusStart(): void;
  /** Raw: caret at the end with the view scrolled to the bottom. */
  focusEnd(): void;
  clearWithUndo(): void;
  /** Raw: the editor's own edits first, else the text area's history. */
  undo(): void;
  redo(): void;
  /** Blocks separated by a line feed; empty without a selection. */
  getSelectedText(): string;
  deleteSelection(): void;
  /** Appends Markdown after an empty paragraph (raw: after a blank line). */
  insertContentAtEnd(markdown: string): void;
  /** The text linked to the address and a space, at the selection (raw: `[text](<url>) `). */
  insertLink(text: string, url: string): void;
  getHeadings(): MarkdownHeading[];
  /** Puts the caret at `pos` (raw: a character offset) about 80 px below the top. */
  scrollToPos(pos: number): void;
  /** At the very start when the document has no page, else at the end. */
  insertTabMarker(id: string, name: string): void;
  detachPage(id: string): void;
  renameTabMarker(id: string, name: string): void;
  /** False when the order of the pages stays the same. */
  reorderTabMarkers(ids: readonly string[]): boolean;
  /** False when refused (no page `pageId` in the visual editor, no such bundle, a target inside it). */
  moveUnpagedBundle(unpagedId: string, pageId: string, pos: number): boolean;
  /** Shows only the first id's page; null or an empty list shows everything. No effect while raw. */
  setActiveTabFilter(ids: readonly string[] | null): void;
}

export interface MarkdownEditorProps {
  /** The document's Markdown. A value other than the editor's own last output replaces the content. */
  value: string;
  /**
   * The new Markdown after each change, and what made it. Pass it back as
   * `value`: the raw text area's right away (it holds the value it is given),
   * the visual editor's, which it already shows, at any later moment.
   */
  onChange: (markdown: string, origin: "visual" | "raw") => void;
  /** Stands for `value` so that a long text is not compared with itself; without it the text is compared. */
  valueMark?: ValueMark;
  placeholder?: string;
  rawMode?: boolean;
  markdownColors?: boolean;
  colorMode?: "dark" | "light";
  pageMode?: boolean;
  /** Offers words of similar meaning for a selected word or two-word phrase. */
  synonymsEnabled?: boolean;
  onHeadingsChange?: (headings: MarkdownHeading[]) => void;
  /** False while nothing shows the headings: they are not looked for after each pause, and are reported once shown again. */
  outlineShown?: boolean;
  onTabMarkersChange?: (markers: MarkdownMarker[]) => void;
  /** Saved column widths of this document's tables. */
  tableWidths?: unknown;
  onTableWidthsChange?: (widths: TableWidthEntry[]) => void;
  readOnly?: boolean;
  onArrowEdge?: (direction: "up" | "down") => boolean;
  /**
   * The document was let go while its host keeps this editor in the page:
   * from now on it answers nothing, shows nothing and is taken apart in idle
   * time; `onRetired` runs once it is, and the host may then unmount it.
   */
  retired?: boolean;
  onRetired?: () => void;
  ref?: Ref<MarkdownEditorHandle>;
}

export function MarkdownEditor(props: MarkdownEditorProps) {
  const { value, placeholder, rawMode = false, markdownColors = true, colorMode = "dark", pageMode = false, readOnly = false, synonymsEnabled = false, retired = false, ref } = props;
  const latest = useRef(props);
  latest.current = props;
  const mounted = useRef(true);
  const textarea = useRef<HTMLTextAreaElement>(null);
  const { raw, produced } = useEditingMode(value, rawMode, textarea, props.valueMark);
  const shownValue = valueKey(value, props.valueMark);
  const rawRef = useRef(raw);
  rawRef.current = raw;

  // The text the visual document stands for, and the Markdown it last wrote.
  // A freshly loaded document's Markdown is written when the page is idle (or
  // at the first edit, if that comes sooner), not before the first paint.
  const docValue = useRef<string | null>(raw ? null : value);
  const baseline = useRef("");
  const unwritten = useRef<ProseMirrorNode | null>(null);
  const writer = useRef(new IncrementalMarkdownWriter()).current;
  const writeBaseline = () => {
    if (unwritten.current) baseline.current = writer.write(unwritten.current);
    unwritten.current = null;
  };
  const deferBaseline = (doc: ProseMirrorNode) => {
    unwritten.current = doc;
    // Only while the user pauses: an edit writes the rest at once anyway.
    const pause = new PauseWatch(document);
    const step = () => {
      // Written at an edit, replaced, or unmounted meanwhile.
      if (unwritten.current !== doc || !mounted.current) return pause.stop();
      if (!pause.paused) return whenIdle(step);
      const started = performance.now();
      let done = false;
      while (!done && performance.now() - started < IDLE_SLICE_MS) done = writer.prepare(doc, BLOCKS_PER_SLICE_STEP);
      if (!done) return whenIdle(step);
      pause.stop();
      writeBaseline();
    };
    whenIdle(step);
  };
  const outlineTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const rawText = useRef(value);
  const rawHistory = useRef(new RawEditHistory()).current;
  const pendingCaret = useRef<{ at: number; scroll?: "bottom" } | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  // Ends the aiming of the last jump to a place.
  const stopReveal = useRef<() => void>(() => {});
  const widthReports = useRef<TableWidthReporter | null>(null);
  widthReports.current ??= new TableWidthReporter((widths) => mounted.current && latest.current.onTableWidthsChange?.(widths));
  const givenWidths = useRef<unknown>(undefined);
  if (givenWidths.current !== props.tableWidths) {
    givenWidths.current = props.tableWidths;
    widthReports.current.given(props.tableWidths);
  }

  // Once a long document's last blocks are in (or at once for a short one):
  // saved widths, the Markdown written ahead and the outline.
  const loaded = (target: Editor) => {
    if (!rawRef.current) restoreWidths(target);
    deferBaseline(target.state.doc);
    if (!rawRef.current && topBlockCount(target.state.doc) > OUTLINE_AT_ONCE_BLOCKS) whenIdle(() => reportVisualOutline(target));
    else if (!rawRef.current) reportVisualOutline(target);
  };
  // The editor this document holds, taken once it is mounted.
  const kept = useRef<KeptEditor | null>(null);
  const [editor, setEditor] = useState<Editor | null>(null);

  const reportVisualOutline = (editor: Editor) => {
    clearTimeout(outlineTimer.current);
    if (!mounted.current) return;
    // Walking a long document for its headings took tens of milliseconds at every pause in typing.
    if (latest.current.outlineShown !== false) latest.current.onHeadingsChange?.(visualHeadings(editor.state.doc));
    latest.current.onTabMarkersChange?.(visualMarkers(editor.state.doc));
  };

  const produce = (text: string, origin: "visual" | "raw") => {
    produced.current = { text, origin: origin === "raw" && latest.current.rawMode ? "forced" : origin };
    if (mounted.current) latest.current.onChange(text, origin);
  };

  const update = (changed: Editor) => {
    // While raw the visual document is stale and hidden: a key press that
    // still reaches it must not write that older text over the raw text.
    if (rawRef.current) return;
    widthReports.current!.changed(changed.state.doc);
    writeBaseline();
    const markdown = writer.write(changed.state.doc);
    clearTimeout(outlineTimer.current);
    outlineTimer.current = setTimeout(() => reportVisualOutline(changed), OUTLINE_DELAY_MS);
    if (markdown === baseline.current) return;
    baseline.current = markdown;
    docValue.current = markdown;
    produce(markdown, "visual");
  };

  // Taken once mounted, not while rendering: a render React sets aside or a
  // commit it delays would otherwise read and lay out a long document again
  // for an editor that is let go.
  useEffect(() => {
    // Mounted retired: there is nothing to let go.
    if (latest.current.retired) return;
    const taken = takeEditor(
      placeholder ?? "",
      {
        loaded: () => loaded(taken.editor),
        update,
        arrowEdge: () => latest.current.onArrowEdge,
        rawPaste: (markdown) => produce(markdown, "raw"),
      },
      !readOnly,
    );
    kept.current = taken;
    setEditor(taken.editor);
    return () => releaseEditor(taken);
  }, []);

  // The loaded document, read into the editor's schema and shown as it
  // stands, once the editor is in the page with its node views: drawn once.
  useLayoutEffect(() => {
    const taken = kept.current;
    if (!editor || !taken) return;
    const { shown, whole, rest } = openDocument(rawRef.current ? "" : latest.current.value, editor.schema);
    taken.loader.hold(whole, rest);
    showInEditor(taken, shown);
  }, [editor]);

  // Saved widths go back on their tables, as no edit of the user's.
  const restoreWidths = (target: Editor) => {
    const tr = restoreTableWidths(target.state.tr, latest.current.tableWidths);
    if (tr) target.view.dispatch(tr.setMeta("addToHistory", false).setMeta("preventUpdate", true));
  };

  useEffect(() => {
    const loader = kept.current?.loader;
    if (!editor || !loader) return;
    if (!loader.pending) return loaded(editor);
    const step = () => {
      if (!mounted.current || !loader.pending) return;
      loader.step();
      if (loader.pending) afterNextFrame(step);
    };
    afterNextFrame(step);
    // Once per editor: the rest of the document, then its own Markdown and outline.
  }, [editor]);

  // A value from outside replaces the visual content without reporting a change,
  // before the keyboard may move into it below. The editor's own text marked
  // so is taken as shown only when the visual document wrote it: one typed in
  // the raw text area is not in the visual document hidden meanwhile.
  useLayoutEffect(() => {
    const shownOwn = props.valueMark?.own === true && produced.current?.origin === "visual";
    if (raw || !editor || shownOwn || value === docValue.current) return;
    kept.current?.loader.drop();
    const { state } = editor;
    const doc = parseMarkdown(value, state.schema);
    editor.view.dispatch(state.tr.replaceWith(0, state.doc.content.size, doc.content).setMeta("addToHistory", false).setMeta("preventUpdate", true));
    docValue.current = value;
    restoreWidths(editor);
    deferBaseline(editor.state.doc);
    reportVisualOutline(editor);
  }, [editor, raw, shownValue]);

  useEffect(() => {
    editor?.setEditable(!readOnly, false);
  }, [editor, readOnly]);

  // The outline shown again: its headings as the document stands (a loading one reports them when it is in).
  const outlineShown = props.outlineShown !== false;
  useEffect(() => {
    if (outlineShown && editor && !rawRef.current && !kept.current?.loader.pending) reportVisualOutline(editor);
  }, [outlineShown]);

  // The editor goes with its document, out of the page before the page
  // changes (opening or making another file waits for nothing of it).
  useLayoutEffect(() => {
    const taken = kept.current;
    if (!editor || !taken) return;
    return () => releaseEditor(taken);
  }, [editor]);

  // Retired: nothing more reaches the document, and the view is taken apart
  // where it stands (a raw text, or a visual one never shown, goes at once).
  useLayoutEffect(() => {
    const taken = kept.current;
    if (!retired) return;
    widthReports.current?.flush();
    mounted.current = false;
    clearTimeout(outlineTimer.current);
    if (!taken || rawRef.current) return void latest.current.onRetired?.();
    void retireEditor(taken).then(() => latest.current.onRetired?.());
  }, [retired]);

  // A paste or typing that turns the document raw hides the visual editor
  // under the keyboard: typing goes on at the end of the raw text. Typing
  // that makes it visual again removes the text area under the keyboard:
  // typing goes on at the same place in the visual editor, else the next
  // keys would reach no element and be lost.
  const wasRaw = useRef(raw);
  const rawCaretOnLeave = useRef<number | null>(null);
  useLayoutEffect(() => {
    const switched = raw !== wasRaw.current;
    wasRaw.current = raw;
    const caret = rawCaretOnLeave.current;
    rawCaretOnLeave.current = null;
    if (switched && !raw && caret !== null && editor) {
      // At once: the editor's own focus command waits a frame, and keys typed
      // meanwhile would be lost.
      const { state } = editor;
      const at = TextSelection.near(state.doc.resolve(visualPosAtRawOffset(state.doc, value, caret)));
      editor.view.dispatch(state.tr.setSelection(at).scrollIntoView());
      editor.view.focus();
      return;
    }
    const area = textarea.current;
    if (!switched || !raw || !area) return;
    const active = document.activeElement;
    if (active !== document.body && !scroller.current?.contains(active)) return;
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
  }, [raw]);

  // Raw text: the outline follows the value after a pause.
  useEffect(() => {
    rawText.current = value;
    if (!raw) return;
    clearTimeout(outlineTimer.current);
    outlineTimer.current = setTimeout(() => {
      const outline = extractMarkdownOutline(value);
      latest.current.onHeadingsChange?.(outline.headings);
      latest.current.onTabMarkersChange?.(outline.markers);
    }, OUTLINE_DELAY_MS);
  }, [raw, shownValue]);

  useEffect(() => {
    const caret = pendingCaret.current;
    const area = textarea.current;
    if (!caret || !area || !raw) return;
    pendingCaret.current = null;
    area.setSelectionRange(caret.at, caret.at);
    if (caret.scroll === "bottom") area.scrollTop = area.scrollHeight;
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      // A width change still waiting is reported before the editor goes.
      widthReports.current?.flush();
      mounted.current = false;
      clearTimeout(outlineTimer.current);
      stopReveal.current();
    };
  }, []);

  /** An edit the editor makes to the raw text: undoable ahead of the text area's own history. */
  const recordEdit = (next: string, caret?: number, scroll?: "bottom") => {
    const before = rawText.current;
    if (next === before) return;
    rawHistory.record(before, next);
    applyRaw(next, caret ?? next.length, scroll);
  };
  const applyRaw = (next: string, caret: number, scroll?: "bottom") => {
    rawText.current = next;
    if (textarea.current) textarea.current.value = next;
    pendingCaret.current = { at: caret, scroll };
    produce(next, "raw");
  };
  const rawUndo = (redo: boolean) => {
    const restored = redo ? rawHistory.redo(rawText.current) : rawHistory.undo(rawText.current);
    if (restored === null) return false;
    applyRaw(restored, restored.length);
    return true;
  };
  const selection = () => {
    const area = textarea.current;
    return area ? [area.selectionStart, area.selectionEnd] : [rawText.current.length, rawText.current.length];
  };

  // The text area's own history; not every engine still offers the command.
  const nativeHistory = (command: "undo" | "redo") => {
    textarea.current?.focus();
    if (typeof document.execCommand === "function") document.execCommand(command);
  };

  const onRawKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = event.ctrlKey || event.metaKey;
    if (mod && !event.altKey && event.key.toLowerCase() === "z") {
      // Some engines give a text area no undo key of its own, so the command
      // is always run here rather than left to the key's default.
      event.preventDefault();
      // The recorded edits would otherwise change a text that is shown read-only.
      if (latest.current.readOnly) return;
      if (!rawUndo(event.shiftKey)) nativeHistory(event.shiftKey ? "redo" : "undo");
      return;
    }
    if ((event.key !== "ArrowUp" && event.key !== "ArrowDown") || mod || event.altKey || event.shiftKey) return;
    const area = event.currentTarget;
    if (area.selectionStart !== area.selectionEnd) return;
    const up = event.key === "ArrowUp";
    const onEdgeLine = up ? !area.value.slice(0, area.selectionStart).includes("\n") : !area.value.slice(area.selectionEnd).includes("\n");
    if (onEdgeLine && latest.current.onArrowEdge?.(up ? "up" : "down")) event.preventDefault();
  };

  // No handle until the visual editor exists: a host that focuses the editor
  // as its handle arrives must not reach the raw text instead.
  useImperativeHandle<MarkdownEditorHandle | null, MarkdownEditorHandle | null>(ref, (): MarkdownEditorHandle | null => {
    if (!editor && !rawRef.current) return null;
    const visual = () => {
      if (rawRef.current || !editor) return null;
      kept.current?.loader.finish();
      return editor;
    };
    return {
      focus: () => (visual() ? visual()!.commands.focus() : textarea.current?.focus()),
      focusStart: () => {
        const v = visual();
        if (v) return void v.commands.focus("start");
        textarea.current?.focus();
        textarea.current?.setSelectionRange(0, 0);
      },
      focusEnd: () => {
        const v = visual();
        if (v) return void v.commands.focus("end");
        const area = textarea.current;
        if (!area) return;
        area.focus();
        area.setSelectionRange(area.value.length, area.value.length);
        area.scrollTop = area.scrollHeight;
      },
      clearWithUndo: () => (visual() ? visual()!.chain().selectAll().deleteSelection().run() : recordEdit("", 0)),
      undo: () => {
        if (visual()) visual()!.commands.undo();
        else if (!rawUndo(false)) nativeHistory("undo");
      },
      redo: () => {
        if (visual()) visual()!.commands.redo();
        else if (!rawUndo(true)) nativeHistory("redo");
      },
      getSelectedText: () => {
        const v = visual();
        if (!v) {
          const [from, to] = selection();
          return rawText.current.slice(from, to);
        }
        const { from, to, empty } = v.state.selection;
        return empty ? "" : v.state.doc.textBetween(from, to, "\n");
      },
      deleteSelection: () => {
        const v = visual();
        if (v) return void v.commands.deleteSelection();
        const [from, to] = selection();
        recordEdit(rawText.current.slice(0, from) + rawText.current.slice(to), from);
      },
      insertContentAtEnd: (markdown) => {
        const v = visual();
        if (v) {
          const { state } = v;
          const content = parseMarkdown(markdown, state.schema).content;
          v.view.dispatch(state.tr.insert(state.doc.content.size, [state.schema.nodes.paragraph.create(), ...content.content]).scrollIntoView());
          return;
        }
        const text = rawText.current;
        const next = text.trim() ? `${text}${text.endsWith("\n") ? "\n" : "\n\n"}${markdown}` : markdown;
        recordEdit(next, next.length, "bottom");
      },
      insertLink: (text, url) => {
        const v = visual();
        if (v) {
          // Only addresses the link mark accepts become links; others stay text.
          const marks = isAllowedLinkAddress(url) ? [{ type: "link", attrs: { href: url } }] : [];
          v.chain().focus().insertContent([{ type: "text", text, marks }, { type: "text", text: " " }]).run();
          return;
        }
        const [from, to] = selection();
        const inserted = `${rawLinkMarkdown(text, url)} `;
        recordEdit(rawText.current.slice(0, from) + inserted + rawText.current.slice(to), from + inserted.length);
      },
      getHeadings: () => (visual() ? visualHeadings(visual()!.state.doc) : extractMarkdownOutline(rawText.current).headings),
      scrollToPos: (pos) => {
        const v = visual();
        if (v) {
          // The caret first: a long document draws the caret's part whole, so its place can be measured.
          v.chain().focus(undefined, { scrollIntoView: false }).setTextSelection(Math.min(pos + 1, v.state.doc.content.size)).run();
          const container = scroller.current;
          stopReveal.current();
          if (container) {
            stopReveal.current = revealPlace(container, () => v.view.coordsAtPos(Math.min(pos, v.state.doc.content.size)).top, SCROLL_OFFSET_PX);
          }
          return;
        }
        const area = textarea.current;
        if (!area) return;
        const at = Math.max(0, Math.min(pos, area.value.length));
        area.focus();
        area.setSelectionRange(at, at);
        area.scrollTop = Math.max(0, rawLineTop(area, at) - SCROLL_OFFSET_PX);
      },
      insertTabMarker: (id, name) => {
        const v = visual();
        if (v) visualPages.insertTabMarker(v, id, name);
        else recordEdit(insertMarkdownPage(rawText.current, id, name));
      },
      detachPage: (id) => {
        const v = visual();
        if (v) visualPages.detachPage(v, id);
        else recordEdit(detachMarkdownPage(rawText.current, id));
      },
      renameTabMarker: (id, name) => {
        const v = visual();
        if (v) visualPages.renameTabMarker(v, id, name);
        else recordEdit(renameMarkdownPage(rawText.current, id, name));
      },
      reorderTabMarkers: (ids) => {
        const v = visual();
        if (v) return visualPages.reorderTabMarkers(v, ids);
        const next = reorderMarkdownPages(rawText.current, ids);
        if (next === undefined) return false;
        recordEdit(next);
        return true;
      },
      moveUnpagedBundle: (unpagedId, pageId, pos) => {
        const v = visual();
        if (v) return visualPages.moveUnpagedBundle(v, unpagedId, pageId, pos);
        const next = moveRawUnpagedBundle(rawText.current, unpagedId, pos);
        if (next === undefined) return false;
        recordEdit(next);
        return true;
      },
      setActiveTabFilter: (ids) => {
        const v = visual();
        if (v) v.view.dispatch(v.state.tr.setMeta(pageFilterKey, ids?.[0] ?? null).setMeta("addToHistory", false));
      },
    };
  }, [editor]);

  const classes = ["markdown-editor", pageMode ? "markdown-editor-page" : "", readOnly ? "markdown-editor-readonly" : "", retired ? "markdown-editor-retired" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {raw && !rawMode && (
        <div className="markdown-raw-notice" role="status">
          {RAW_EDITING_NOTICE}
        </div>
      )}
      <div className="markdown-editor-scroll" ref={scroller} hidden={raw}>
        {/* Until the visual editor is made: for a long document, the time it takes to read its first screens. */}
        {!editor && !raw && <LoadingSign />}
        <EditorContent editor={editor} className="markdown-editor-sheet" />
        {synonymsEnabled && !readOnly && !raw && !retired && editor && <SynonymBubble editor={editor} area={scroller} lookup={synonymLookup} />}
      </div>
      {raw && (
        <RawMarkdownView
          value={value}
          placeholder={placeholder}
          readOnly={readOnly}
          markdownColors={markdownColors}
          colorMode={colorMode}
          textareaRef={textarea}
          onText={(text) => {
            rawText.current = text;
            produce(text, "raw");
          }}
          onKeyDown={onRawKeyDown}
          onLeaveWithKeyboard={(caret) => (rawCaretOnLeave.current = caret)}
        />
      )}
    </div>
  );
}
