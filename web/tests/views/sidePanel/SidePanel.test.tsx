import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocumentMetadata, Note, Resource, Task } from "../../../src/model/documents";
import { SIDE_PANEL_DEFAULTS, SidePanel, type ItemsChange, type SidePanelProps, type SidePanelSettings } from "../../../src/views/sidePanel";
import { click, fire, mount, setBox, type Mounted } from "../../ui/dom";
import { FakeClock } from "./fakeClock";
import { FakeShell, removeShell } from "../../platform/fakeShell";

const created = new Date("2026-03-01T10:00:00Z");
const note = (id: string, title: string, over: Partial<Note> = {}): Note => ({ id, title, content: "", createdAt: created, ...over });
const task = (id: string, content: string, over: Partial<Task> = {}): Task => ({ id, content, completed: false, createdAt: created, ...over });
const resource = (id: string, title: string, over: Partial<Resource> = {}): Resource => ({ id, type: "website", title, url: `https://${id}.example/`, createdAt: created, ...over });

type Docs = Record<string, DocumentMetadata>;

interface Harness {
  mounted: Mounted;
  docs: () => Docs;
  open: (path: string) => void;
  set: (patch: Partial<SidePanelSettings>) => void;
  settings: () => SidePanelSettings;
}

let mounted: Mounted | undefined;
afterEach(async () => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
  // A drag leaves a click catcher until the next task; let it go before the next test.
  await new Promise((resolve) => setTimeout(resolve, 0));
});

// The panel with documents and settings held the way the frame holds them.
function harness(
  initial: Docs,
  options: {
    width?: number;
    settings?: Partial<SidePanelSettings>;
    clock?: FakeClock;
    onOpenResource?: (r: Resource) => void;
    onOpenDocument?: (path: string) => void;
    pickResource?: SidePanelProps["pickResource"];
    copyText?: (text: string) => void;
    onKeys?: SidePanelProps["onKeys"];
    onPickResource?: SidePanelProps["onPickResource"];
    boards?: SidePanelProps["boards"];
    onAddToBoard?: SidePanelProps["onAddToBoard"];
    onDropItemOutside?: SidePanelProps["onDropItemOutside"];
    onFlusher?: SidePanelProps["onFlusher"];
    onDragItemOver?: SidePanelProps["onDragItemOver"];
    viewNotice?: string;
    onViewChange?: SidePanelProps["onViewChange"];
    savedAtOnce?: (path: string) => void;
    tools?: SidePanelProps["tools"];
    onReferenceInChat?: SidePanelProps["onReferenceInChat"];
    socials?: SidePanelProps["socials"];
    resourceTargets?: SidePanelProps["resourceTargets"];
  } = {},
): Harness {
  let docs = initial;
  let settingsNow: SidePanelSettings = { ...SIDE_PANEL_DEFAULTS, ...options.settings };
  let openPath: (path: string) => void = () => undefined;
  let setSettings: (patch: Partial<SidePanelSettings>) => void = () => undefined;
  function Host() {
    const [state, setState] = useState({ docs, path: Object.keys(initial)[0]!, settings: settingsNow });
    openPath = (path) => setState((s) => ({ ...s, path }));
    setSettings = (patch) =>
      setState((s) => {
        settingsNow = { ...s.settings, ...patch };
        return { ...s, settings: settingsNow };
      });
    const onItemsChange = (path: string, change: ItemsChange) =>
      setState((s) => {
        const patch = change(s.docs[path]!);
        if (!patch) return s;
        docs = { ...s.docs, [path]: { ...s.docs[path]!, ...patch } };
        return { ...s, docs };
      });
    return (
      <SidePanel
        width={options.width ?? 400}
        path={state.path}
        documentName={state.path.replace(/^\/|\.md$/g, "")}
        metadata={state.docs[state.path] ?? null}
        settings={state.settings}
        onSettingsChange={setSettings}
        onItemsChange={onItemsChange}
        onItemsChangeNow={
          options.savedAtOnce &&
          ((path, change) => {
            options.savedAtOnce!(path);
            onItemsChange(path, change);
          })
        }
        clock={options.clock}
        onOpenResource={options.onOpenResource}
        onOpenDocument={options.onOpenDocument}
        pickResource={options.pickResource}
        copyText={options.copyText}
        onReferenceInChat={options.onReferenceInChat}
        resourceTargets={options.resourceTargets}
        onKeys={options.onKeys}
        onPickResource={options.onPickResource}
        boards={options.boards}
        onAddToBoard={options.onAddToBoard}
        onDropItemOutside={options.onDropItemOutside}
        onFlusher={options.onFlusher}
        onDragItemOver={options.onDragItemOver}
        viewNotice={options.viewNotice}
        onViewChange={options.onViewChange}
        tools={options.tools}
        socials={options.socials}
        dataOf={(other) => state.docs[other]}
        now={() => created}
      />
    );
  }
  mounted = mount(<Host />);
  return { mounted, docs: () => docs, open: (path) => act(() => openPath(path)), set: (patch) => act(() => setSettings(patch)), settings: () => settingsNow };
}

const doc = (over: Partial<DocumentMetadata> = {}): DocumentMetadata => ({ notes: [], tasks: [], resources: [], ...over });
const q = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const byLabel = (label: string) => q(`[aria-label="${label}"]`)!;
const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;
const type = (field: HTMLTextAreaElement | HTMLInputElement, value: string) => {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")!.set!;
  act(() => {
    setter.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
};
const headers = () => [...document.querySelectorAll(".side-panel-column")].map((column) => column.querySelector(".side-panel-header-label")?.textContent ?? null);

describe("side panel frame", () => {
  it("hides itself and refuses drops at width 0", () => {
    harness({ "/a.md": doc({ notes: [note("n1", "Hello")] }) }, { width: 0 });
    const panel = q(".side-panel")!;
    expect(panel.getAttribute("aria-hidden")).toBe("true");
    expect(q(".side-panel-area")).toBeNull();
    const over = fire(panel, new Event("dragover", { bubbles: true, cancelable: true }));
    expect(over.defaultPrevented).toBe(false);
  });

  it("shows itself and takes drops at a width", () => {
    harness({ "/a.md": doc({ notes: [note("n1", "Hello")] }) });
    const panel = q(".side-panel")!;
    expect(panel.hasAttribute("aria-hidden")).toBe(false);
    expect(fire(panel, new Event("dragover", { bubbles: true, cancelable: true })).defaultPrevented).toBe(true);
    expect(q(".panel-note-title")!.textContent).toBe("Hello");
  });

  it("pins the first tab in its own column in tabbed mode with two columns", () => {
    const h = harness({ "/a.md": doc() }, { width: 600, settings: { rightPanelTabbed: true, rightPanelTab: "notes" } });
    expect(headers()).toEqual(["Notes", null]);
    const tabs = () => [...document.querySelectorAll(".side-panel-column")[1]!.querySelectorAll("[role=tab], .tab-with-add button:first-child")].map((tab) => tab.textContent);
    expect(tabs()).toEqual(["Tasks", "Resources"]);
    // The second column shows its first tab while the pinned area is current, then the one chosen.
    expect(document.querySelectorAll(".side-panel-column")[1]!.querySelector(".side-panel-area")!.getAttribute("data-area")).toBe("tasks");
    h.set({ rightPanelTab: "resources" });
    expect(document.querySelectorAll(".side-panel-column")[1]!.querySelector(".side-panel-area")!.getAttribute("data-area")).toBe("resources");
    h.set({ rightTabOrder: ["resources", "notes", "tasks", "socials"] });
    expect(headers()).toEqual(["Resources", null]);
  });

  it("opens the area of a tab whose add button is pressed, with its add form", () => {
    const h = harness({ "/a.md": doc() }, { settings: { rightPanelTabbed: true, rightPanelTab: "notes" } });
    click(q('.tab-add-btn[aria-label="Add task"]')!);
    expect(h.settings().rightPanelTab).toBe("tasks");
    expect(q('.side-panel-area[data-area="tasks"] .side-panel-add-form')).not.toBeNull();
  });

  it("swaps the hinted area into the columns when its header is clicked", () => {
    const h = harness({ "/a.md": doc() }, { width: 600 });
    expect(headers()).toEqual(["Notes", "Tasks"]);
    expect(q(".side-panel-header-hint")!.textContent).toBe("Resources →");
    click(q(".side-panel-header-label")!);
    expect(headers()).toEqual(["Resources", "Tasks"]);
    expect(h.settings().rightTabOrder).toEqual(["resources", "tasks", "notes", "socials"]);
  });

  it("draws the Socials tab's area where it is served, with no add button, and leaves it out where it is not", () => {
    const composer = <p className="composer-here">Composer</p>;
    const h = harness({ "/a.md": doc() }, { settings: { rightPanelTabbed: true, rightPanelTab: "socials" }, socials: composer });
    expect([...document.querySelectorAll(".tab-with-add button:first-child, [role=tab]")].map((tab) => tab.textContent)).toContain("Socials");
    expect(q('.side-panel-area[data-area="socials"] .composer-here')).not.toBeNull();
    expect(q('.tab-add-btn[aria-label^="Add"][aria-label$="socials"]')).toBeNull();
    expect(document.querySelectorAll(".tab-add-btn")).toHaveLength(3);
    // Untabbed, its column header names it and offers nothing to add.
    h.set({ rightPanelTabbed: false });
    expect(headers()).toEqual(["Socials"]);
    expect(q('.side-panel-area[data-area="socials"] .side-panel-add-btn')).toBeNull();
  });

  it("without the composer the Socials tab is not drawn", () => {
    harness({ "/a.md": doc() }, { settings: { rightPanelTabbed: true, rightPanelTab: "socials" } });
    expect(q('.side-panel-area[data-area="socials"]')).toBeNull();
    expect(q(".side-panel-area")!.getAttribute("data-area")).toBe("notes");
  });

  it("stacks every area in one column for a selected file only", () => {
    const h = harness({ "/a.md": doc(), "/b.md": doc() }, { settings: { rightPanelOneColumn: "selected", oneColumnFiles: ["/a.md"] } });
    expect(q(".side-panel")!.getAttribute("data-layout")).toBe("stacked");
    expect([...document.querySelectorAll(".side-panel-area")].map((area) => area.getAttribute("data-area"))).toEqual(["notes", "tasks", "resources"]);
    h.open("/b.md");
    expect(q(".side-panel")!.getAttribute("data-layout")).toBe("columns");
  });
});

describe("the tools of the selected Projects", () => {
  it.each([
    ["every area without a selection", undefined, ["Notes", "Tasks", "Resources"]],
    ["only the areas the Projects use", ["tasks", "socials"], ["Tasks"]],
    ["two of three", ["resources", "notes"], ["Notes", "Resources"]],
  ] as const)("shows %s", (_case, tools, shown) => {
    harness({ "/a.md": doc() }, { width: 900, tools });
    expect(headers()).toEqual(shown);
  });

  it("says so when the Projects use no area of this panel", () => {
    harness({ "/a.md": doc() }, { width: 900, tools: ["socials"] });
    expect(q(".side-panel-empty")!.textContent).toBe("No sidebar tools are available for this project.");
  });

  it("swaps the shown columns within the whole saved order, keeping the left-out tool in its place", () => {
    const h = harness({ "/a.md": doc() }, { width: 600, tools: ["notes", "resources", "socials"] });
    expect(headers()).toEqual(["Notes", "Resources"]);
    const [notes, resources] = [...document.querySelectorAll("[data-column-header]")];
    const original = document.elementFromPoint;
    document.elementFromPoint = () => resources!;
    try {
      fire(notes!, new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: 10 }));
      fire(window, new PointerEvent("pointermove", { clientX: 15, clientY: 10 }));
      fire(window, new PointerEvent("pointerup", { clientX: 300, clientY: 10 }));
    } finally {
      document.elementFromPoint = original;
    }
    expect(h.settings().rightTabOrder).toEqual(["resources", "tasks", "notes", "socials"]);
  });
});

describe("opening another document", () => {
  const pinned = { rightPanelTab: "tasks" as const, pinnedTasks: [{ id: "t1", filePath: "/Other.md" }] };
  const docs = () => ({ "/a.md": doc(), "/b.md": doc(), "/Other.md": doc({ tasks: [task("t1", "From other")] }) });

  it("closes an inline editor of a pinned item, which every document shows", () => {
    const h = harness(docs(), { settings: pinned });
    fire(q(".panel-pinned .panel-task-content")!, new MouseEvent("dblclick", { bubbles: true }));
    expect(q(".panel-pinned textarea")).not.toBeNull();
    h.open("/b.md");
    expect(q(".panel-pinned .panel-task-content")!.textContent).toBe("From other");
    expect(q(".panel-pinned textarea")).toBeNull();
    expect(h.docs()["/Other.md"]!.tasks[0]!.content).toBe("From other");
  });

  it("drops a hover card still waiting to show for the item left behind", () => {
    const clock = new FakeClock();
    const h = harness(docs(), { clock, settings: { ...pinned, rightPanelCondensed: true } });
    fire(q(".panel-pinned .panel-task-content")!, new PointerEvent("pointerover", { bubbles: true, buttons: 0 }));
    h.open("/b.md");
    clock.advance(1000);
    expect(q("[role=tooltip]")).toBeNull();
  });
});

describe("clicking an area's empty background", () => {
  // A press on the background moves the focus off a field and closes a popover before the click arrives, as a browser does.
  const pressBackground = () => {
    const body = q(".side-panel-area-body")!;
    fire(body, new PointerEvent("pointerdown", { bubbles: true, button: 0 }));
    act(() => (document.activeElement as HTMLElement | null)?.blur());
    click(body);
  };

  it.each([
    ["starts adding a note", () => undefined, true],
    ["only closes an open options popover", () => click(byLabel("Notes options")), false],
    [
      "only takes the focus off a text field",
      () => {
        const field = document.body.appendChild(document.createElement("input"));
        act(() => field.focus());
      },
      false,
    ],
  ])("%s", (_, before, adds) => {
    harness({ "/a.md": doc({ notes: [note("n1", "Hello")] }) });
    before();
    pressBackground();
    expect(q(".side-panel-options")).toBeNull();
    expect(q(".side-panel-add-form") !== null).toBe(adds);
  });
});

describe("side panel trash", () => {
  const openOptions = (area: string) => click(byLabel(`${area} options`));

  it("moves a deleted note to the trash, restores it and deletes it for good after a confirmation", () => {
    const h = harness({ "/Plan.md": doc({ notes: [note("n1", "Call Ana"), note("n2", "Buy milk")], resources: [resource("r1", "Site", { noteId: "n1" })] }) });
    click(q('[data-item-id="n1"] [aria-label="Delete note"]')!);
    expect(h.docs()["/Plan.md"]!.notes[0]).toMatchObject({ id: "n1", deleted: true, deletedAt: created });
    expect([...document.querySelectorAll(".panel-note-title")].map((n) => n.textContent)).toEqual(["Buy milk"]);

    openOptions("Notes");
    click(button("Trash (1)"));
    const trash = byLabel("Notes trash");
    expect(trash.textContent).toContain("Deleted notes in Plan");
    expect(trash.querySelector(".side-panel-trash-title")!.textContent).toBe("Call Ana");

    click(button("Delete permanently"));
    const alert = q("[role=alertdialog]")!;
    expect(alert.querySelector(".dialog-title")!.textContent).toBe("Delete permanently?");
    expect(alert.querySelector(".dialog-message")!.textContent).toBe("Permanently delete “Call Ana”? This cannot be undone.");
    expect(document.activeElement?.textContent).toBe("Cancel");
    click(button("Cancel"));
    expect(h.docs()["/Plan.md"]!.notes).toHaveLength(2);

    click(button("Restore"));
    expect(h.docs()["/Plan.md"]!.notes[0]!.deleted).toBeUndefined();
    expect(byLabel("Notes trash").textContent).toContain("No deleted notes");
    expect(button("Empty trash…").disabled).toBe(true);
  });

  it("empties the trash for good and unlinks resources from the deleted notes", () => {
    const h = harness({
      "/Plan.md": doc({ notes: [note("n1", "Gone", { deleted: true, deletedAt: created }), note("n2", "Kept")], resources: [resource("r1", "Site", { noteId: "n1" })] }),
    });
    openOptions("Notes");
    click(button("Trash (1)"));
    click(button("Empty trash…"));
    expect(q("[role=alertdialog] .dialog-message")!.textContent).toBe("Permanently delete everything in this file’s notes trash (1 item)? This cannot be undone.");
    click(button("Empty trash"));
    expect(h.docs()["/Plan.md"]!.notes.map((n) => n.id)).toEqual(["n2"]);
    expect(h.docs()["/Plan.md"]!.resources[0]!.noteId).toBeUndefined();
  });

  it("asks before moving every item of an area to the trash, with the resource note", () => {
    const h = harness({ "/Plan.md": doc({ resources: [resource("r1", "One"), resource("r2", "Two")] }) }, { settings: { rightPanelTab: "resources" } });
    openOptions("Resources");
    click(button("Empty all…"));
    const message = q("[role=alertdialog] .dialog-message")!.textContent;
    expect(message).toBe(
      "Move all resources in Plan to Trash (2 items), including pinned and hidden items. You can restore them from Trash.Attached files stay on disk. Connected notes are kept.",
    );
    click(button("Move all to Trash"));
    expect(h.docs()["/Plan.md"]!.resources.every((r) => r.deleted)).toBe(true);
  });

  it("disables Empty all for an area without items", () => {
    harness({ "/Plan.md": doc() }, { settings: { rightPanelTab: "tasks" } });
    openOptions("Tasks");
    expect(button("Empty all…").disabled).toBe(true);
  });

  it("drops an open confirmation when another document opens", () => {
    const h = harness({ "/a.md": doc({ tasks: [task("t1", "One")] }), "/b.md": doc({ tasks: [task("t2", "Two")] }) }, { settings: { rightPanelTab: "tasks" } });
    openOptions("Tasks");
    click(button("Empty all…"));
    expect(q("[role=alertdialog]")).not.toBeNull();
    h.open("/b.md");
    expect(q("[role=alertdialog]")).toBeNull();
    expect(h.docs()["/a.md"]!.tasks[0]!.deleted).toBeUndefined();
    expect(h.docs()["/b.md"]!.tasks[0]!.deleted).toBeUndefined();
  });
});

describe("connected note editor", () => {
  const openNoteFor = (title: string) => click(q(`[aria-label="Add connected note to ${title}"], [aria-label="Open connected note for ${title}"]`)!);
  const editor = () => q<HTMLTextAreaElement>(".side-panel-note-editor-text")!;

  it("creates and connects the note 400 ms after typing stops", () => {
    const clock = new FakeClock();
    const h = harness({ "/a.md": doc({ resources: [resource("r1", "Site")] }) }, { clock, settings: { rightPanelTab: "resources" } });
    openNoteFor("Site");
    expect(q(".side-panel-note-editor .dialog-title")!.textContent).toBe("Site");
    expect(editor().placeholder).toBe("Write a note for this resource…");
    type(editor(), "first thoughts");
    clock.advance(399);
    expect(h.docs()["/a.md"]!.notes).toHaveLength(0);
    clock.advance(1);
    const saved = h.docs()["/a.md"]!;
    expect(saved.notes).toHaveLength(1);
    expect(saved.notes[0]!.title).toBe("first thoughts");
    expect(saved.resources[0]!.noteId).toBe(saved.notes[0]!.id);

    type(editor(), "first thoughts, revised");
    clock.advance(400);
    expect(h.docs()["/a.md"]!.notes.map((n) => n.title)).toEqual(["first thoughts, revised"]);
  });

  it("saves the waiting draft at once when a change from outside is about to reach its document, and leaves an inline edit", () => {
    const clock = new FakeClock();
    let flush: ((path: string | null) => void) | null = null;
    const h = harness(
      { "/a.md": doc({ resources: [resource("r1", "Site")], tasks: [task("t1", "Old")] }) },
      { clock, settings: { rightPanelTab: "resources" }, onFlusher: (f) => (flush = f) },
    );
    openNoteFor("Site");
    type(editor(), "typed just now");
    act(() => flush!("/b.md"));
    expect(h.docs()["/a.md"]!.notes).toHaveLength(0);
    act(() => flush!("/a.md"));
    expect(h.docs()["/a.md"]!.notes.map((n) => n.title)).toEqual(["typed just now"]);
    click(q(".side-panel-note-editor .dialog-button")!);

    h.set({ rightPanelTab: "tasks" });
    fire(q(".panel-task-content")!, new MouseEvent("dblclick", { bubbles: true }));
    const inline = byLabel("Edit task") as HTMLTextAreaElement;
    act(() => inline.focus());
    type(inline, "New");
    act(() => flush!("/a.md"));
    expect(h.docs()["/a.md"]!.tasks[0]!.content).toBe("New");
    expect(q(".panel-inline-editor")).toBeNull();
  });

  it("saves a waiting draft into its own document when another document opens", () => {
    const clock = new FakeClock();
    const h = harness(
      { "/a.md": doc({ notes: [note("n1", "old")], resources: [resource("r1", "Site", { noteId: "n1" })] }), "/b.md": doc() },
      { clock, settings: { rightPanelTab: "resources" } },
    );
    openNoteFor("Site");
    expect(editor().value).toBe("old");
    type(editor(), "new text");
    h.open("/b.md");
    expect(q(".side-panel-note-editor")).toBeNull();
    expect(h.docs()["/a.md"]!.notes[0]!.title).toBe("new text");
    expect(h.docs()["/b.md"]!.notes).toHaveLength(0);
    clock.advance(1000);
    expect(h.docs()["/a.md"]!.notes[0]!.title).toBe("new text");
  });

  it("sizes its text box to the note: 320 px empty, else 96 px plus 27 px per line of up to 90 characters", () => {
    harness({ "/a.md": doc({ resources: [resource("r1", "Site")] }) }, { settings: { rightPanelTab: "resources" } });
    openNoteFor("Site");
    expect(editor().style.height).toBe("320px");
    type(editor(), `${"x".repeat(91)}\nshort`);
    expect(editor().style.height).toBe(`${96 + 27 * 3}px`);
  });

  it("opens a note's full editor as tall as its text", () => {
    harness({ "/a.md": doc({ notes: [note("n1", "one\ntwo")] }) });
    click(byLabel("Open full note"));
    expect(editor().style.height).toBe(`${96 + 27 * 2}px`);
  });

  it("keeps a note's title when its editor is left blank", () => {
    const clock = new FakeClock();
    const h = harness({ "/a.md": doc({ notes: [note("n1", "Keep me")] }) }, { clock });
    click(byLabel("Open full note"));
    type(editor(), "");
    clock.advance(400);
    expect(h.docs()["/a.md"]!.notes[0]!.title).toBe("Keep me");
  });
});

describe("adding and ticking", () => {
  it("adds a task on Enter, highlights it for 800 ms and ticks it", () => {
    const clock = new FakeClock();
    const h = harness({ "/a.md": doc() }, { clock, settings: { rightPanelTab: "tasks" } });
    click(byLabel("Add task"));
    const field = q<HTMLInputElement>(".side-panel-add-field--tasks")!;
    type(field, "Write report");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.tasks.map((t) => t.content)).toEqual(["Write report"]);
    expect(q(".panel-item--new")!.getAttribute("data-item-id")).toBe(h.docs()["/a.md"]!.tasks[0]!.id);
    clock.advance(799);
    expect(q(".panel-item--new")).not.toBeNull();
    clock.advance(1);
    expect(q(".panel-item--new")).toBeNull();
    click(byLabel("Mark complete"));
    expect(h.docs()["/a.md"]!.tasks[0]).toMatchObject({ completed: true, completedAt: created });
    click(byLabel("Mark incomplete"));
    expect(h.docs()["/a.md"]!.tasks[0]!.completed).toBe(false);
    expect("completedAt" in h.docs()["/a.md"]!.tasks[0]!).toBe(false);
  });

  it("adds a typed web address after a confirm step that names it", () => {
    const h = harness({ "/a.md": doc() }, { settings: { rightPanelTab: "resources" } });
    click(byLabel("Add resource"));
    const field = q<HTMLInputElement>(".side-panel-add-field--resources")!;
    type(field, "example.org/page");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.resources).toEqual([]);
    expect(q(".side-panel-resource-form-address")!.textContent).toBe("https://example.org/page");
    click(button("Back"));
    expect(q<HTMLInputElement>(".side-panel-add-field--resources")!.value).toBe("example.org/page");
    click(byLabel("Add URL"));
    type(byLabel("Name") as HTMLInputElement, "The page");
    fire(byLabel("Name"), new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.resources).toMatchObject([{ type: "website", url: "https://example.org/page", title: "The page" }]);
  });

  it("adds a picked folder under its own name", async () => {
    const asked: boolean[] = [];
    const h = harness(
      { "/a.md": doc() },
      {
        settings: { rightPanelTab: "resources" },
        pickResource: async (folder) => {
          asked.push(folder);
          return { path: "/home/me/Plans", kind: "directory" };
        },
      },
    );
    click(byLabel("Add resource"));
    await act(async () => button("Folder").click());
    expect(asked).toEqual([true]);
    expect((byLabel("Name") as HTMLInputElement).value).toBe("Plans");
    click(button("Add"));
    expect(h.docs()["/a.md"]!.resources).toMatchObject([{ type: "folder", url: "/home/me/Plans", title: "Plans" }]);
  });

  it("closes the resource form on a press outside it", () => {
    harness({ "/a.md": doc() }, { settings: { rightPanelTab: "resources" } });
    click(byLabel("Add resource"));
    fire(document.body, new PointerEvent("pointerdown", { bubbles: true }));
    expect(q(".side-panel-resource-form")).toBeNull();
  });
});

describe("inline editing", () => {
  const dblclick = (target: Element) => fire(target, new MouseEvent("dblclick", { bubbles: true }));
  const editorField = () => q<HTMLTextAreaElement>(".panel-inline-editor")!;

  it("clears a task's text with Enter on an emptied editor, but discards an emptied edit on Escape", () => {
    const h = harness({ "/a.md": doc({ tasks: [task("t1", "One"), task("t2", "Two")] }) }, { settings: { rightPanelTab: "tasks" } });
    dblclick(q('[data-item-id="t1"] .panel-task-content')!);
    type(editorField(), "");
    fire(editorField(), new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.tasks[0]!.content).toBe("");
    expect(q(".panel-inline-editor")).toBeNull();

    dblclick(q('[data-item-id="t2"] .panel-task-content')!);
    type(editorField(), "");
    fire(editorField(), new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.tasks[1]!.content).toBe("Two");
  });

  it("edits a note in a five-row box that takes the note's height", () => {
    harness({ "/a.md": doc({ notes: [note("n1", "Tall note")] }) });
    setBox(q(".panel-note")!, { left: 0, top: 0, width: 300, height: 132 });
    dblclick(q(".panel-note-title")!);
    expect(editorField().rows).toBe(5);
    expect(editorField().style.minHeight).toBe("132px");
  });

  it("saves a note edited in place when the field is left, and keeps it when the text was cleared", () => {
    const h = harness({ "/a.md": doc({ notes: [note("n1", "First")] }) });
    dblclick(q(".panel-note-title")!);
    type(editorField(), "First, longer");
    fire(editorField(), new FocusEvent("focusout", { bubbles: true }));
    expect(h.docs()["/a.md"]!.notes[0]!.title).toBe("First, longer");

    dblclick(q(".panel-note-title")!);
    type(editorField(), "  ");
    fire(editorField(), new FocusEvent("focusout", { bubbles: true }));
    expect(h.docs()["/a.md"]!.notes[0]!.title).toBe("First, longer");
  });
});

describe("compact hover card", () => {
  const rest = (target: Element, buttons = 0) => {
    const event = new PointerEvent("pointerover", { bubbles: true, buttons });
    fire(target, event);
  };

  it("shows an item's full text after the pointer rests 350 ms, and closes on a press", () => {
    const clock = new FakeClock();
    harness({ "/a.md": doc({ tasks: [task("t1", "A long task that a compact row cuts short")] }) }, { clock, settings: { rightPanelTab: "tasks", rightPanelCondensed: true } });
    rest(q(".panel-task-content")!);
    clock.advance(349);
    expect(q("[role=tooltip]")).toBeNull();
    clock.advance(1);
    expect(q("[role=tooltip]")!.textContent).toBe("A long task that a compact row cuts short");
    fire(document.body, new PointerEvent("pointerdown", { bubbles: true }));
    expect(q("[role=tooltip]")).toBeNull();
  });

  it("names a pinned item's source file as the detail line", () => {
    const clock = new FakeClock();
    harness(
      { "/a.md": doc(), "/Other.md": doc({ tasks: [task("t1", "From other")] }) },
      { clock, settings: { rightPanelTab: "tasks", rightPanelCondensed: true, pinnedTasks: [{ id: "t1", filePath: "/Other.md" }] } },
    );
    rest(q(".panel-pinned .panel-task-content")!);
    clock.advance(350);
    expect(q(".side-panel-hover-card-text")!.textContent).toBe("From other");
    expect(q(".side-panel-hover-card-detail")!.textContent).toBe("Other");
  });

  it("adds a resource's address as the detail line", () => {
    const clock = new FakeClock();
    harness({ "/a.md": doc({ resources: [resource("r1", "Site")] }) }, { clock, settings: { rightPanelTab: "resources", rightPanelCondensed: true } });
    rest(q(".panel-resource-title")!);
    clock.advance(350);
    expect(q("[role=tooltip] .side-panel-hover-card-detail")!.textContent).toBe("https://r1.example/");
  });

  it.each([
    ["while a button is pressed", true, 1],
    ["outside compact mode", false, 0],
  ])("shows nothing %s", (_, compact, buttons) => {
    const clock = new FakeClock();
    harness({ "/a.md": doc({ tasks: [task("t1", "Text")] }) }, { clock, settings: { rightPanelTab: "tasks", rightPanelCondensed: compact } });
    rest(q(".panel-task-content")!, buttons);
    clock.advance(1000);
    expect(q("[role=tooltip]")).toBeNull();
  });

  it("shows nothing when the pointer leaves before 350 ms", () => {
    const clock = new FakeClock();
    harness({ "/a.md": doc({ tasks: [task("t1", "Text")] }) }, { clock, settings: { rightPanelTab: "tasks", rightPanelCondensed: true } });
    rest(q(".panel-task-content")!);
    clock.advance(200);
    fire(q(".panel-task-content")!, new PointerEvent("pointerout", { bubbles: true, relatedTarget: document.body }));
    clock.advance(1000);
    expect(q("[role=tooltip]")).toBeNull();
  });
});

describe("dragging items", () => {
  const rows = () => [...document.querySelectorAll<HTMLElement>(".side-panel-items > [data-item-id]")];
  const layOut = () => rows().forEach((row, i) => setBox(row, { left: 0, top: i * 40, width: 300, height: 40 }));
  const press = (row: Element, y: number) => fire(row.querySelector("span")!, new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: y }));
  const move = (y: number, x = 10) => fire(window, new PointerEvent("pointermove", { clientX: x, clientY: y }));
  const release = (y: number, ctrlKey = false) => fire(window, new PointerEvent("pointerup", { clientX: 10, clientY: y, ctrlKey }));
  const tasksOf = (h: Harness) => h.docs()["/a.md"]!.tasks.map((t) => (t.groupId ? `${t.id}:${t.groupId}` : t.id));

  it("starts only after 6 px and drops before the first item whose middle lies below the pointer", () => {
    const h = harness({ "/a.md": doc({ tasks: [task("t1", "One"), task("t2", "Two"), task("t3", "Three")] }) }, { settings: { rightPanelTab: "tasks" } });
    layOut();
    press(rows()[0]!, 20);
    move(25);
    release(25);
    expect(tasksOf(h)).toEqual(["t1", "t2", "t3"]);

    press(rows()[0]!, 20);
    move(26);
    move(99);
    expect(rows()[2]!.classList.contains("panel-item--drop-before")).toBe(true);
    release(99);
    expect(tasksOf(h)).toEqual(["t2", "t1", "t3"]);
  });

  it("Escape ends a drag without a change", () => {
    const h = harness({ "/a.md": doc({ notes: [note("n1", "One"), note("n2", "Two")] }) });
    layOut();
    press(rows()[0]!, 20);
    move(200);
    fire(window, new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    release(200);
    expect(h.docs()["/a.md"]!.notes.map((n) => n.id)).toEqual(["n1", "n2"]);
    expect(document.querySelector(".panel-item--drop-before, .side-panel-items--drop-end")).toBeNull();
  });

  it("with Control held, a grouped task dropped between two tasks of another group joins it", () => {
    const tasks = [task("a1", "A1", { groupId: "ga" }), task("a2", "A2", { groupId: "ga" }), task("b1", "B1", { groupId: "gb" }), task("b2", "B2", { groupId: "gb" })];
    const h = harness({ "/a.md": doc({ tasks }) }, { settings: { rightPanelTab: "tasks" } });
    expect(rows()[0]!.className).toContain("panel-item--grouped");
    layOut();
    press(rows()[0]!, 20);
    move(130);
    release(130, true);
    expect(tasksOf(h)).toEqual(["a2", "b1:gb", "a1:gb", "b2:gb"]);
  });

  it("offers a dropped note to another file only when no resource holds it as its connected note", () => {
    const offered: string[] = [];
    const over: string[] = [];
    harness(
      { "/a.md": doc({ notes: [note("n1", "Loose"), note("n2", "Held")], resources: [resource("r1", "Site", { noteId: "n2" })] }) },
      { onDropItemOutside: (_area, _path, id) => (offered.push(id), true), onDragItemOver: (_area, path, id, point) => over.push(`${path}:${id}:${point ? point.y : "end"}`) },
    );
    layOut();
    press(rows()[0]!, 20);
    move(300, 400);
    release(300);
    press(rows()[1]!, 60);
    move(300, 400);
    release(300);
    expect(offered).toEqual(["n1"]);
    // Only the loose note marks the file it is over; both drags end by clearing the mark.
    expect(over).toEqual(["/a.md:n1:300", "/a.md:n1:end", "/a.md:n2:end"]);
  });

  it("needs 8 px before a resource moves", () => {
    const h = harness({ "/a.md": doc({ resources: [resource("r1", "One"), resource("r2", "Two")] }) }, { settings: { rightPanelTab: "resources" } });
    layOut();
    press(rows()[0]!, 20);
    move(27);
    release(100);
    expect(h.docs()["/a.md"]!.resources.map((r) => r.id)).toEqual(["r1", "r2"]);
    press(rows()[0]!, 20);
    move(28);
    release(100);
    expect(h.docs()["/a.md"]!.resources.map((r) => r.id)).toEqual(["r2", "r1"]);
  });
});

describe("browsing connected notes", () => {
  const resources = [resource("r1", "One", { noteId: "n1" }), resource("r2", "Two"), resource("r3", "Three", { noteId: "n3" })];
  const notes = [note("n1", "first note"), note("n3", "third note")];
  const editorField = () => q<HTMLTextAreaElement>(".side-panel-note-editor-text")!;
  const heading = () => q(".side-panel-note-editor .dialog-title")!.textContent;
  const arrow = (key: string, target: EventTarget = document.body) => fire(target, new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));

  it("saves the typed note before the arrow keys switch to the next resource's note, wrapping at the ends", () => {
    const clock = new FakeClock();
    const h = harness({ "/a.md": doc({ notes, resources }) }, { clock, settings: { rightPanelTab: "resources" } });
    click(byLabel("Open connected note for One"));
    type(editorField(), "first note, edited");
    // Arrow keys typed in the note move its caret, not the selection.
    arrow("ArrowDown", editorField());
    expect(heading()).toBe("One");
    arrow("ArrowDown");
    expect(h.docs()["/a.md"]!.notes[0]!.title).toBe("first note, edited");
    expect(heading()).toBe("Two");
    expect(editorField().value).toBe("");
    expect(q(".panel-resource--selected .panel-resource-title")!.textContent).toBe("Two");
    arrow("ArrowUp");
    arrow("ArrowUp");
    expect(heading()).toBe("Three");
    expect(editorField().value).toBe("third note");
    arrow("ArrowDown");
    expect(heading()).toBe("One");
    expect(editorField().value).toBe("first note, edited");
  });

  it("follows a click on another resource and closes on Escape inside the panel", () => {
    const opened: string[] = [];
    harness({ "/a.md": doc({ notes, resources }) }, { settings: { rightPanelTab: "resources" }, onOpenResource: (r) => opened.push(r.id) });
    click(byLabel("Open connected note for One"));
    click(q('[data-item-id="r3"] .panel-resource-title')!);
    expect(heading()).toBe("Three");
    expect(opened).toEqual([]);
    arrow("Escape", q(".side-panel-items")!);
    expect(q(".side-panel-note-editor")).toBeNull();
    click(q('[data-item-id="r2"] .panel-resource-title')!);
    expect(opened).toEqual(["r2"]);
  });
});

describe("timestamps and saved settings", () => {
  const check = (label: string) => click([...document.querySelectorAll("label")].find((l) => l.textContent === label)!.querySelector("input")!);

  it("shows creation times per area: always, or only on hover", () => {
    const h = harness({ "/a.md": doc({ tasks: [task("t1", "One")] }) }, { settings: { rightPanelTab: "tasks" } });
    expect(q(".panel-item-time")).toBeNull();
    click(byLabel("Tasks options"));
    check("Show date & time");
    expect(h.settings().taskTimestamps).toBe("always");
    expect(q("time.panel-item-time")!.getAttribute("datetime")).toBe(created.toISOString());
    check("Only on hover");
    expect(h.settings().taskTimestamps).toBe("hover");
    expect(q(".panel-item-time--hover")).not.toBeNull();
    check("Show date & time");
    expect(h.settings().taskTimestamps).toBe("off");
    expect(q(".panel-item-time")).toBeNull();
  });

  it("adds and removes the open file for one-column mode on selected files", () => {
    const h = harness({ "/a.md": doc() }, { settings: { rightPanelOneColumn: "selected" } });
    click(byLabel("Notes options"));
    check("Use for this file");
    expect(h.settings().oneColumnFiles).toEqual(["/a.md"]);
    expect(q(".side-panel")!.getAttribute("data-layout")).toBe("stacked");
    click(byLabel("Sidebar options"));
    click(byLabel("Sidebar options"));
    check("Use for this file");
    expect(h.settings().oneColumnFiles).toEqual([]);
  });

  it("shows the palette and vibrancy of notes only with Multicolor on, and of tasks only with sections", () => {
    const h = harness({ "/a.md": doc() });
    click(byLabel("Notes options"));
    expect(q(".palette-picker, [aria-label='Vibrancy']")).toBeNull();
    check("Multicolor");
    const vibrancy = q<HTMLInputElement>("input[type=range]")!;
    expect([vibrancy.min, vibrancy.max, vibrancy.step, vibrancy.value]).toEqual(["0", "100", "5", "55"]);
    expect(vibrancy.closest("label")!.title).toBe("Adjust color strength without transparency");
    expect(vibrancy.closest("label")!.textContent).toBe("VibrancySoftBold55%");
    type(vibrancy, "70");
    expect(h.settings().noteColorIntensity).toBe(70);

    h.set({ rightPanelTab: "tasks" });
    click(byLabel("Notes options"));
    click(byLabel("Tasks options"));
    expect([...document.querySelectorAll(".side-panel-options label")].map((l) => l.textContent)).not.toContain("Multicolor sections");
    check("Pinned tasks at bottom");
    expect(h.settings().pinnedTasksAtBottom).toBe(true);
    check("Enable sections");
    check("Multicolor sections");
    expect(h.settings().taskMulticolorEnabled).toBe(true);
    type(q<HTMLInputElement>("input[type=range]")!, "20");
    expect(h.settings().taskColorIntensity).toBe(20);
  });

  it("switches what the panel lists from the View segments", () => {
    const h = harness({ "/a.md": doc() });
    click(byLabel("Notes options"));
    const view = byLabel("View");
    expect(view.title).toBe("Show notes, tasks and resources of this file, its Folder, or its Project");
    expect([...view.querySelectorAll("button")].map((b) => [b.textContent, b.getAttribute("aria-pressed")])).toEqual([
      ["File", "true"],
      ["Folder", "false"],
      ["Project", "false"],
    ]);
    click(button("Project"));
    expect(h.settings().rightPanelView).toBe("project");
  });

  it("says why a Folder or Project view shows only this file, and nothing in File view", () => {
    const h = harness({ "/a.md": doc() }, { viewNotice: "Not in a Project", settings: { rightPanelView: "project" } });
    click(byLabel("Notes options"));
    expect(q(".side-panel-options-notice")!.textContent).toBe("Not in a Project: showing this file");
    h.set({ rightPanelView: "file" });
    expect(q(".side-panel-options-notice")).toBeNull();
  });
  it("hands the View segments' choice to the frame, which remembers views per document", () => {
    const chosen: string[] = [];
    const h = harness({ "/a.md": doc() }, { settings: { rightPanelView: "folder" }, onViewChange: (view) => chosen.push(view) });
    click(byLabel("Notes options"));
    const pressed = () => [...document.querySelectorAll('[role=group][aria-label="View"] button[aria-pressed=true]')].map((b) => b.textContent);
    expect(pressed()).toEqual(["Folder"]);
    click(button("File"));
    expect(chosen).toEqual(["file"]);
    expect(h.settings().rightPanelView).toBe("folder");
  });
});

describe("sections", () => {
  const check = (label: string) => click([...document.querySelectorAll("label")].find((l) => l.textContent === label)!.querySelector("input")!);
  const enter = (field: Element, key = "Enter") => fire(field, new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  const layoutOfList = () =>
    [...document.querySelectorAll(".side-panel-area-body .panel-section-name, .side-panel-area-body .panel-task-content")].map((el) => el.textContent);
  const sectionedTasks = () =>
    doc({
      sectionsEnabled: true,
      taskSections: [{ id: "s1", name: "Later" }],
      tasks: [task("t1", "Loose"), task("t2", "Filed", { sectionId: "s1" }), task("t3", "Stray", { sectionId: "gone" })],
    });

  it("are switched on and added from the options, and list their items under their header", () => {
    const h = harness({ "/a.md": doc({ tasks: [task("t1", "Loose")] }) }, { settings: { rightPanelTab: "tasks" } });
    click(byLabel("Tasks options"));
    check("Enable sections");
    expect(h.docs()["/a.md"]!.sectionsEnabled).toBe(true);
    const field = byLabel("New section") as HTMLInputElement;
    type(field, "  Later  ");
    enter(field);
    expect(h.docs()["/a.md"]!.taskSections).toMatchObject([{ name: "Later" }]);
    expect(field.value).toBe("");
    click(byLabel("Add task to this section"));
    const add = q<HTMLInputElement>(".panel-section .side-panel-add-field--tasks")!;
    expect(add.placeholder).toBe("New task...");
    type(add, "Filed task");
    enter(add);
    const sectionId = h.docs()["/a.md"]!.taskSections![0]!.id;
    expect(h.docs()["/a.md"]!.tasks[1]).toMatchObject({ content: "Filed task", sectionId });
    expect(layoutOfList()).toEqual(["Loose", "Later", "Filed task"]);
  });

  it("write a section's new note over several lines, adding it with Control + Enter and closing when left", () => {
    const h = harness({ "/a.md": doc({ noteSectionsEnabled: true, noteSections: [{ id: "s1", name: "Later" }] }) });
    click(byLabel("Add note to this section"));
    const field = q<HTMLTextAreaElement>(".panel-section .side-panel-add-field--notes")!;
    expect(field.placeholder).toBe("New note…");
    type(field, "First line");
    enter(field);
    expect(h.docs()["/a.md"]!.notes).toEqual([]);
    fire(field, new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.notes).toMatchObject([{ title: "First line", sectionId: "s1" }]);
    act(() => field.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(q(".panel-section .side-panel-add-field--notes")).toBeNull();
  });

  it.each([
    ["tasks", "Tasks options", /^section-\d/],
    ["notes", "Notes options", /^nsec-\d/],
    ["resources", "Resources options", /^rsec-\d/],
  ] as const)("made for %s, take their area's id prefix", (area, options, id) => {
    const h = harness({ "/a.md": doc() }, { width: 900 });
    click(byLabel(options));
    check("Enable sections");
    const field = byLabel("New section") as HTMLInputElement;
    type(field, "Later");
    enter(field);
    const key = area === "tasks" ? "taskSections" : area === "notes" ? "noteSections" : "resourceSections";
    expect(h.docs()["/a.md"]![key]![0]!.id).toMatch(id);
  });

  it("list items without a known section first, or last with No section at bottom", () => {
    const h = harness({ "/a.md": sectionedTasks() }, { settings: { rightPanelTab: "tasks" } });
    expect(layoutOfList()).toEqual(["Loose", "Stray", "Later", "Filed"]);
    h.set({ unsectionedAtBottom: true });
    expect(layoutOfList()).toEqual(["Later", "Filed", "Loose", "Stray"]);
  });

  it("collapse on a header click and are renamed in place: Enter saves, Escape cancels", () => {
    const h = harness({ "/a.md": sectionedTasks() }, { settings: { rightPanelTab: "tasks" } });
    click(q(".panel-section-header")!);
    expect(layoutOfList()).toEqual(["Loose", "Stray", "Later"]);
    click(q(".panel-section-header")!);
    fire(q(".panel-section-name")!, new MouseEvent("dblclick", { bubbles: true }));
    type(byLabel("Section name") as HTMLInputElement, "Someday");
    enter(byLabel("Section name"), "Escape");
    expect(h.docs()["/a.md"]!.taskSections![0]!.name).toBe("Later");
    fire(q(".panel-section-name")!, new MouseEvent("dblclick", { bubbles: true }));
    type(byLabel("Section name") as HTMLInputElement, "Someday");
    enter(byLabel("Section name"));
    expect(h.docs()["/a.md"]!.taskSections![0]!.name).toBe("Someday");
  });

  it("are deleted from the options, keeping their items without a section", () => {
    const h = harness({ "/a.md": sectionedTasks() }, { settings: { rightPanelTab: "tasks" } });
    click(byLabel("Tasks options"));
    const rename = byLabel("Rename section") as HTMLInputElement;
    type(rename, "   ");
    enter(rename);
    expect(h.docs()["/a.md"]!.taskSections![0]!.name).toBe("Later");
    expect((byLabel("Rename section") as HTMLInputElement).value).toBe("Later");
    click(byLabel("Delete section Later"));
    expect(h.docs()["/a.md"]!.taskSections).toEqual([]);
    expect(h.docs()["/a.md"]!.tasks.map((t) => t.sectionId)).toEqual([undefined, undefined, "gone"]);
  });
});

describe("task section colours", () => {
  it("are chosen from the section's colour button only while task sections are multicoloured", () => {
    const tasks = doc({ sectionsEnabled: true, taskSections: [{ id: "s1", name: "Later" }], tasks: [task("t1", "Filed", { sectionId: "s1" })] });
    const h = harness({ "/a.md": tasks }, { settings: { rightPanelTab: "tasks" } });
    expect(q('[aria-label="Change section color"]')).toBeNull();
    h.set({ taskMulticolorEnabled: true });
    click(byLabel("Change section color"));
    const menu = q('[role=menu][aria-label="Section color"]')!;
    const second = [...menu.querySelectorAll<HTMLElement>(".context-menu-item")][2]!;
    click(second);
    const color = h.docs()["/a.md"]!.taskSections![0]!.color!;
    expect(color).toBeTruthy();
    expect(q<HTMLElement>(".panel-section-header")!.style.background).toBe(`var(--task-color-${color})`);
    click(byLabel("Change section color"));
    click([...document.querySelectorAll<HTMLElement>("[role=menu] .context-menu-item")].find((item) => item.textContent === "Neutral")!);
    expect(h.docs()["/a.md"]!.taskSections![0]).toEqual({ id: "s1", name: "Later" });
  });
});

describe("resource options", () => {
  it("orders resources by type when asked, and hides Canvas images by default", () => {
    const resources = [
      resource("app", "Editor", { type: "app", url: "/usr/share/applications/editor.desktop" }),
      resource("file", "Report", { type: "file", url: "/home/me/report.pdf" }),
      resource("web", "Site"),
    ];
    const h = harness({ "/a.md": doc({ resources }) }, { settings: { rightPanelTab: "resources" } });
    const titles = () => [...document.querySelectorAll(".panel-resource-title")].map((el) => el.textContent);
    expect(titles()).toEqual(["Editor", "Report", "Site"]);
    click(byLabel("Resources options"));
    click([...document.querySelectorAll("label")].find((l) => l.textContent === "Order by resource type")!.querySelector("input")!);
    expect(h.settings().resourceOrderByType).toBe(true);
    expect(titles()).toEqual(["Site", "Report", "Editor"]);
    expect(h.settings().hideCanvasImages).toBe(true);
  });
});

describe("pinned items", () => {
  const docs = () => ({
    "/a.md": doc({ tasks: [task("t1", "Mine"), task("t2", "Pinned here")], notes: [note("n1", "Local note")] }),
    "/Other.md": doc({ tasks: [task("t1", "From other")], notes: [note("n9", "Other note")] }),
  });
  const pins = { pinnedTasks: [{ id: "t1", filePath: "/Other.md" }, { id: "t2", filePath: "/a.md" }], pinnedNotes: [{ id: "n9", filePath: "/Other.md" }] };
  const pinnedTexts = () => [...document.querySelectorAll(".panel-pinned .panel-task-content, .panel-pinned .panel-note-title")].map((el) => el.textContent);

  it("lists pinned tasks above the document's own, which leave out the ones pinned", () => {
    const h = harness(docs(), { settings: { rightPanelTab: "tasks", ...pins } });
    expect([...document.querySelectorAll(".side-panel-area-body .panel-task-content")].map((el) => el.textContent)).toEqual(["From other", "Pinned here", "Mine"]);
    h.set({ pinnedTasksAtBottom: true });
    expect([...document.querySelectorAll(".side-panel-area-body .panel-task-content")].map((el) => el.textContent)).toEqual(["Mine", "From other", "Pinned here"]);
  });

  it("reorders pinned tasks dragged within the Pinned block, never moving them to a file", () => {
    const outside: boolean[] = [];
    const h = harness(docs(), { settings: { rightPanelTab: "tasks", ...pins }, onDropItemOutside: (_area, _path, _id, _point, pinned) => (outside.push(pinned === true), false) });
    const rows = [...document.querySelectorAll<HTMLElement>(".panel-pinned li")];
    rows.forEach((row, i) => setBox(row, { left: 0, top: i * 40, width: 300, height: 40 }));
    fire(rows[0]!.querySelector(".panel-task-content")!, new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: 20 }));
    fire(window, new PointerEvent("pointermove", { clientX: 10, clientY: 90 }));
    fire(window, new PointerEvent("pointerup", { clientX: 10, clientY: 90 }));
    expect(h.settings().pinnedTasks.map((pin) => `${pin.filePath}:${pin.id}`)).toEqual(["/a.md:t2", "/Other.md:t1"]);
    expect(outside).toEqual([true]);
    expect(pinnedTexts()).toEqual(["Pinned here", "From other"]);
  });

  it("reports a pinned task's drag as pinned, so that a planner day is marked and never a file", () => {
    const over: string[] = [];
    harness(docs(), {
      settings: { rightPanelTab: "tasks", ...pins },
      onDragItemOver: (area, path, id, point, pinned) => over.push(`${area}:${path}:${id}:${point ? point.y : "end"}:${pinned === true}`),
    });
    const rows = [...document.querySelectorAll<HTMLElement>(".panel-pinned li")];
    rows.forEach((row, i) => setBox(row, { left: 0, top: i * 40, width: 300, height: 40 }));
    fire(rows[0]!.querySelector(".panel-task-content")!, new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: 20 }));
    fire(window, new PointerEvent("pointermove", { clientX: 10, clientY: 90 }));
    fire(window, new PointerEvent("pointerup", { clientX: 10, clientY: 90 }));
    expect(over).toEqual(["tasks:/Other.md:t1:90:true", "tasks:/Other.md:t1:end:true"]);
  });

  it("ticks a pinned task in its own document and snoozes it out of sight", () => {
    const h = harness(docs(), { settings: { rightPanelTab: "tasks", ...pins } });
    click(byLabel("Mark complete: From other"));
    expect(h.docs()["/Other.md"]!.tasks[0]!.completed).toBe(true);
    expect(h.docs()["/a.md"]!.tasks[0]!.completed).toBe(false);
    const snooze = q<HTMLSelectElement>('[data-pinned-key="9:/Other.mdt1"] select')!;
    expect([...snooze.options].map((option) => option.textContent)).toEqual(["Snooze…", "1 day", "2 days", "3 days", "4 days", "5 days", "6 days", "7 days"]);
    act(() => {
      snooze.value = "3";
      snooze.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(h.settings().pinnedTasks[0]!.snoozedUntil).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(pinnedTexts()).toEqual(["Pinned here"]);
  });

  it("writes a pinned task ticked done at once, while the document's own tasks wait for the autosave", () => {
    const savedAtOnce = vi.fn();
    const h = harness(docs(), { settings: { rightPanelTab: "tasks", ...pins }, savedAtOnce });
    click(q('.side-panel-area-body > ul [data-item-id="t1"] input[aria-label="Mark complete"]')!);
    expect(h.docs()["/a.md"]!.tasks[0]!.completed).toBe(true);
    expect(savedAtOnce).not.toHaveBeenCalled();
    click(byLabel("Mark complete: From other"));
    expect(h.docs()["/Other.md"]!.tasks[0]!.completed).toBe(true);
    expect(savedAtOnce.mock.calls).toEqual([["/Other.md"]]);
  });

  it("opens a pinned task's document 250 ms after a click, unless a double-click starts editing", () => {
    const clock = new FakeClock();
    const opened: string[] = [];
    harness(docs(), { clock, settings: { rightPanelTab: "tasks", ...pins }, onOpenDocument: (path) => opened.push(path) });
    const content = () => q('[data-pinned-key="9:/Other.mdt1"] .panel-task-content')!;
    click(content());
    clock.advance(249);
    expect(opened).toEqual([]);
    clock.advance(1);
    expect(opened).toEqual(["/Other.md"]);
    click(content());
    fire(content(), new MouseEvent("dblclick", { bubbles: true }));
    clock.advance(1000);
    expect(opened).toEqual(["/Other.md"]);
    expect(q(".panel-pinned .panel-inline-editor")).not.toBeNull();
  });

  it("unpins a pinned note on a right-click", () => {
    const h = harness(docs(), { settings: { rightPanelTab: "notes", ...pins } });
    expect(pinnedTexts()).toEqual(["Other note"]);
    expect(q(".panel-pinned .panel-item-source")!.textContent).toBe("Other");
    fire(q(".panel-pinned .panel-note")!, new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(h.settings().pinnedNotes).toEqual([]);
    expect(q(".panel-pinned")).toBeNull();
  });
});

describe("dragging area headers", () => {
  const press = (target: Element, x: number, y: number) => fire(target, new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: x, clientY: y }));
  const move = (x: number, y: number) => fire(window, new PointerEvent("pointermove", { clientX: x, clientY: y }));
  const release = (x: number, y: number) => fire(window, new PointerEvent("pointerup", { clientX: x, clientY: y }));
  const stackedAreas = () => [...document.querySelectorAll(".side-panel-column--stacked > .side-panel-area")];

  it("reorders stacked areas after 4 px of vertical movement, keeping socials in its place", () => {
    const h = harness({ "/a.md": doc() }, { settings: { rightPanelOneColumn: "all", rightTabOrder: ["notes", "socials", "tasks", "resources"] } });
    stackedAreas().forEach((area, i) => setBox(area, { left: 0, top: i * 100, width: 300, height: 100 }));
    const notesHeader = stackedAreas()[0]!.querySelector(".side-panel-header")!;
    press(notesHeader, 10, 10);
    move(10, 13);
    release(10, 260);
    expect(h.settings().rightTabOrder).toEqual(["notes", "socials", "tasks", "resources"]);
    press(notesHeader, 10, 10);
    move(10, 14);
    release(10, 260);
    expect(h.settings().rightTabOrder).toEqual(["tasks", "socials", "resources", "notes"]);
    // Dropping onto its own place changes nothing; Escape ends a drag without a change.
    stackedAreas().forEach((area, i) => setBox(area, { left: 0, top: i * 100, width: 300, height: 100 }));
    const first = () => stackedAreas()[0]!.querySelector(".side-panel-header")!;
    press(first(), 10, 10);
    move(10, 30);
    release(10, 60);
    expect(h.settings().rightTabOrder).toEqual(["tasks", "socials", "resources", "notes"]);
    press(first(), 10, 10);
    move(10, 30);
    fire(window, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    release(10, 260);
    expect(h.settings().rightTabOrder).toEqual(["tasks", "socials", "resources", "notes"]);
  });

  it("swaps side-by-side columns when a header is dragged 5 px sideways onto another", () => {
    const h = harness({ "/a.md": doc() }, { width: 600 });
    const [notes, tasks] = [...document.querySelectorAll("[data-column-header]")];
    const original = document.elementFromPoint;
    document.elementFromPoint = () => tasks!;
    try {
      press(notes!, 10, 10);
      move(14, 40);
      release(300, 10);
      expect(h.settings().rightTabOrder).toEqual(["notes", "tasks", "resources", "socials"]);
      press(notes!, 10, 10);
      move(15, 10);
      release(300, 10);
      expect(h.settings().rightTabOrder).toEqual(["tasks", "notes", "resources", "socials"]);
    } finally {
      document.elementFromPoint = original;
    }
  });
});

describe("web links in item text", () => {
  let shell: FakeShell | undefined;
  afterEach(() => {
    shell = undefined;
    removeShell();
  });
  const docs = () => ({
    "/a.md": doc({
      tasks: [task("t1", "Read https://a.example/task.")],
      notes: [note("n1", "See https://a.example/title", { content: "Body https://a.example/body" })],
    }),
    "/Other.md": doc({ tasks: [task("t9", "Pinned https://a.example/pinned")] }),
  });
  it.each([
    ["a task", "tasks", ".panel-task-content", "https://a.example/task"],
    ["a note's title", "notes", ".panel-note-title", "https://a.example/title"],
    ["a note's preview", "notes", ".panel-note-preview", "https://a.example/body"],
    ["a pinned task", "tasks", ".panel-pinned .panel-task-content", "https://a.example/pinned"],
  ] as const)("opens the address in %s in the default browser, without selecting or editing the item", (_name, area, selector, url) => {
    shell = new FakeShell().install();
    const clock = new FakeClock();
    const opened: string[] = [];
    harness(docs(), { clock, settings: { rightPanelTab: area, pinnedTasks: [{ id: "t9", filePath: "/Other.md" }] }, onOpenDocument: (path) => opened.push(path) });
    const link = [...document.querySelectorAll<HTMLAnchorElement>(`${selector} a.task-link`)].find((a) => a.textContent === url)!;
    expect(link.getAttribute("href")).toBe(url);
    click(link);
    fire(link, new MouseEvent("dblclick", { bubbles: true }));
    act(() => clock.advance(1000));
    expect(shell.calls.filter((call) => call.name === "open_url")).toEqual([{ name: "open_url", args: { url, background: false } }]);
    expect(document.querySelector(".panel-inline-editor")).toBeNull();
    expect(document.querySelector(".panel-item--selected, .panel-item--multi-selected")).toBeNull();
    expect(opened).toEqual([]);
  });
});

describe("connections between tasks, notes and resources", () => {
  it("adds a task connected to a resource and shows the resource from the task", () => {
    const h = harness({ "/a.md": doc({ resources: [resource("r1", "Site")] }) }, { settings: { rightPanelTab: "resources" } });
    click(byLabel("Add connected task to Site"));
    expect(h.settings().rightPanelTab).toBe("tasks");
    expect(q(".side-panel-add-connected")!.textContent).toBe("Connected to Site");
    const field = q<HTMLInputElement>(".side-panel-add-field--tasks")!;
    expect(field.placeholder).toBe("Add a connected task...");
    type(field, "Check the prices");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.tasks[0]).toMatchObject({ content: "Check the prices", resourceId: "r1" });

    click(byLabel("Show Site in Resources"));
    expect(h.settings().rightPanelTab).toBe("resources");
    expect(q(".panel-resource--selected .panel-resource-title")!.textContent).toBe("Site");
    expect(byLabel("Add connected task to Site (1 connected)")).not.toBeNull();
  });

  it("offers no connected task without a Tasks area", () => {
    harness({ "/a.md": doc({ resources: [resource("r1", "Site")] }) }, { settings: { rightPanelTab: "resources", rightTabOrder: ["notes", "resources"] } });
    expect(q('[aria-label^="Add connected task"]')).toBeNull();
  });

  it("shows a note's connected resource", () => {
    const h = harness({ "/a.md": doc({ notes: [note("n1", "About the site")], resources: [resource("r1", "Site", { noteId: "n1" })] }) }, { width: 600 });
    click(byLabel("Show Site in Resources"));
    expect(h.settings().rightTabOrder).toEqual(["notes", "resources", "tasks", "socials"]);
    expect(q(".panel-resource--selected .panel-resource-title")!.textContent).toBe("Site");
  });
});

describe("note colours", () => {
  const menuItems = () => [...document.querySelectorAll('[role=menu][aria-label="Note color"] button')];

  it("colours a note from its menu and takes the colour off with Neutral", () => {
    const h = harness({ "/a.md": doc({ notes: [note("n1", "One")] }) });
    click(byLabel("Change note color"));
    expect(menuItems()[0]!.textContent).toBe("Neutral");
    expect(menuItems()).toHaveLength(8);
    click(menuItems()[1]!);
    expect(h.docs()["/a.md"]!.notes[0]!.color).toBe("red");
    expect(q<HTMLElement>(".panel-note")!.style.background).toBe("var(--note-color-red)");
    expect(q("[role=menu]")).toBeNull();
    click(byLabel("Change note color"));
    click(menuItems()[0]!);
    expect("color" in h.docs()["/a.md"]!.notes[0]!).toBe(false);
  });

  it("gives a new note the colour last chosen for a note while Multicolor is off, and keeps typed text without its outer spaces", () => {
    const h = harness({ "/a.md": doc({ notes: [note("n1", "One")] }) });
    click(byLabel("Change note color"));
    click(menuItems()[5]!);
    expect(h.settings().noteDefaultColor).toBe("teal");
    click(byLabel("Add note"));
    const field = q<HTMLTextAreaElement>(".side-panel-add-field--notes")!;
    type(field, "  Two  ");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.notes[1]).toMatchObject({ title: "Two", color: "teal" });
    h.set({ rightPanelTab: "tasks" });
    click(byLabel("Add task"));
    const taskField = q<HTMLInputElement>(".side-panel-add-field--tasks")!;
    type(taskField, "  Call back  ");
    fire(taskField, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.tasks[0]!.content).toBe("Call back");
  });

  it("gives each new note an unused colour with Multicolor on", () => {
    const h = harness({ "/a.md": doc({ notes: [note("n1", "One", { color: "red" })] }) }, { settings: { noteMulticolorEnabled: true } });
    click(byLabel("Add note"));
    // Linux names the key by its label.
    expect(q(".side-panel-add-submit")?.textContent).toBe("Add note (Enter or Ctrl + Enter)");
    const field = q<HTMLTextAreaElement>(".side-panel-add-field--notes")!;
    type(field, "Two");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.notes[1]).toMatchObject({ title: "Two", color: "orange" });
  });
});

describe("item menus, selection and groups", () => {
  const row = (id: string) => q(`[data-item-id="${id}"]`)!;
  const openMenu = (id: string) => fire(row(id).querySelector("span")!, new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
  const labels = () => [...document.querySelectorAll("[role=menu] .context-menu-label")].map((label) => label.textContent);
  const choose = (label: string) => click([...document.querySelectorAll<HTMLElement>("[role=menu] .context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === label)!);
  const pick = (id: string, init: MouseEventInit) => fire(row(id).querySelector("span")!, new MouseEvent("click", { bubbles: true, cancelable: true, ...init }));
  const picked = () => [...document.querySelectorAll("[aria-selected=true]")].map((li) => li.getAttribute("data-item-id"));
  const tasksOf = (h: Harness) => h.docs()["/a.md"]!.tasks.map((t) => (t.groupId ? `${t.id}:${t.groupId === h.docs()["/a.md"]!.tasks.find((x) => x.groupId)?.groupId ? "g" : t.groupId}` : t.id));
  const threeTasks = () => doc({ tasks: [task("t1", "One"), task("t2", "Two"), task("t3", "Three"), task("t4", "Four")] });

  it("offers a task Pin, Copy task content, a new grouped task and Delete, and each does its work", () => {
    const copied: string[] = [];
    const h = harness({ "/a.md": threeTasks() }, { settings: { rightPanelTab: "tasks" }, copyText: (text) => copied.push(text) });
    openMenu("t2");
    expect(labels()).toEqual(["Pin", "Copy task content", "New task in group", "Delete"]);
    choose("Copy task content");
    expect(copied).toEqual(["Two"]);
    expect(q("[role=menu]")).toBeNull();
    openMenu("t2");
    choose("Pin");
    expect(h.settings().pinnedTasks).toEqual([{ id: "t2", filePath: "/a.md" }]);
    expect(q(".panel-pinned")!.textContent).toContain("Two");
    openMenu("t3");
    choose("Delete");
    expect(h.docs()["/a.md"]!.tasks.find((t) => t.id === "t3")!.deleted).toBe(true);
  });

  it("moves a note into a section and back out from its submenu", () => {
    const h = harness({ "/a.md": doc({ noteSectionsEnabled: true, noteSections: [{ id: "s1", name: "Later" }], notes: [note("n1", "One")] }) });
    openMenu("n1");
    expect(labels()).toEqual(["Pin", "Move to section", "New note in group"]);
    choose("Move to section");
    expect(labels()).toEqual(["Pin", "Move to section", "No section", "Later", "New note in group"]);
    choose("Later");
    expect(h.docs()["/a.md"]!.notes[0]!.sectionId).toBe("s1");
    openMenu("n1");
    choose("Move to section");
    choose("No section");
    expect(h.docs()["/a.md"]!.notes[0]!.sectionId).toBeUndefined();
  });

  it("selects with Control-click and Shift-click ranges in one area, and groups the selection from its menu", () => {
    const h = harness({ "/a.md": threeTasks() }, { settings: { rightPanelTab: "tasks" } });
    pick("t1", { ctrlKey: true });
    pick("t3", { shiftKey: true });
    expect(picked()).toEqual(["t1", "t2", "t3"]);
    pick("t2", { ctrlKey: true });
    expect(picked()).toEqual(["t1", "t3"]);
    pick("t4", { ctrlKey: true, shiftKey: true });
    expect(picked()).toEqual(["t1", "t2", "t3", "t4"]);
    openMenu("t4");
    expect(labels()).toEqual(["Group 4 tasks", "Delete 4 tasks"]);
    pick("t4", { ctrlKey: true });
    openMenu("t1");
    choose("Group 3 tasks");
    expect(tasksOf(h)).toEqual(["t1:g", "t2:g", "t3:g", "t4"]);
    expect(picked()).toEqual([]);
    // One group already: the menu offers only to undo it.
    pick("t1", { ctrlKey: true });
    pick("t3", { shiftKey: true });
    openMenu("t2");
    expect(labels()).toEqual(["Ungroup", "Delete 3 tasks"]);
    choose("Ungroup");
    expect(tasksOf(h)).toEqual(["t1", "t2", "t3", "t4"]);
  });

  it("clears the selection on Escape and on a plain click", () => {
    harness({ "/a.md": threeTasks() }, { settings: { rightPanelTab: "tasks" } });
    pick("t1", { ctrlKey: true });
    fire(window, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(picked()).toEqual([]);
    pick("t1", { ctrlKey: true });
    pick("t2", {});
    expect(picked()).toEqual([]);
  });

  it("hands on each resource picked with the keyboard, but no placeholder, deleted resource or other item", () => {
    let keys: import("../../../src/views/sidePanel").PanelKeys | null = null;
    const picked: string[] = [];
    const ghost = { schemaVersion: 1, id: "g", kind: "file", originalPath: "/old/a.pdf", title: "A", reason: "excluded_from_transfer" } as const;
    const resources = [resource("r1", "One"), resource("r2", "Two", { ghost }), resource("r3", "Three", { deleted: true })];
    harness({ "/a.md": doc({ resources, tasks: threeTasks().tasks }) }, { onKeys: (k) => (keys = k), onPickResource: (r) => void picked.push(r.id) });
    for (const id of ["r1", "r2", "r3", "t1", null]) act(() => keys!.select(id));
    expect(picked).toEqual(["r1"]);
  });

  it("groups and ungroups the selection from the keyboard shortcuts, doing nothing without one", () => {
    let keys: import("../../../src/views/sidePanel").PanelKeys | null = null;
    const h = harness({ "/a.md": threeTasks() }, { settings: { rightPanelTab: "tasks" }, onKeys: (k) => (keys = k) });
    const press = (run: () => boolean) => {
      let taken = false;
      act(() => void (taken = run()));
      return taken;
    };
    expect(press(() => keys!.group())).toBe(false);
    pick("t2", { ctrlKey: true });
    pick("t4", { ctrlKey: true });
    expect(press(() => keys!.group())).toBe(true);
    expect(tasksOf(h)).toEqual(["t1", "t2:g", "t4:g", "t3"]);
    pick("t2", { ctrlKey: true });
    expect(press(() => keys!.ungroup())).toBe(true);
    expect(tasksOf(h)).toEqual(["t1", "t2", "t4", "t3"]);
  });

  it("names a group, shows the name above it, and offers the entries of a grouped item", () => {
    const tasks = [task("t1", "One", { groupId: "g" }), task("t2", "Two", { groupId: "g" }), task("t3", "Three", { groupId: "g" })];
    const h = harness({ "/a.md": doc({ tasks }) }, { settings: { rightPanelTab: "tasks" }, copyText: () => undefined });
    openMenu("t2");
    expect(labels()).toEqual(["Pin", "Copy task content", "New task in group", "Name group…", "Remove from group", "Ungroup", "Delete"]);
    choose("Name group…");
    const field = byLabel("Group name") as HTMLInputElement;
    type(field, "Trip");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.itemGroups).toEqual([{ id: "g", name: "Trip" }]);
    expect(q(".panel-group-name")!.textContent).toBe("Trip");
    openMenu("t2");
    expect(labels()).toContain("Rename group…");
    choose("Remove from group");
    expect(tasksOf(h)).toEqual(["t1:g", "t3:g", "t2"]);
    openMenu("t1");
    expect(labels()).not.toContain("Remove from group");
    choose("Remove group name");
    expect(h.docs()["/a.md"]!.itemGroups).toEqual([]);
    expect(q(".panel-group-name")).toBeNull();
  });

  it("writes a new task into the group of the item its menu was opened on", () => {
    const h = harness({ "/a.md": threeTasks() }, { settings: { rightPanelTab: "tasks" } });
    openMenu("t2");
    choose("New task in group");
    const field = q<HTMLInputElement>(".panel-group-composer input")!;
    type(field, "Child");
    fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.tasks.map((t) => t.content)).toEqual(["One", "Two", "Child", "Three", "Four"]);
    expect(tasksOf(h)).toEqual(["t1", "t2:g", expect.stringMatching(/^task.*:g$/), "t3", "t4"]);
  });

  it("references a resource in the chat from its menu, but never a missing file", () => {
    const referenced: string[] = [];
    const ghost = { ...resource("r2", "Gone"), type: "file" as const, url: "/gone.md", ghost: { schemaVersion: 1 as const, id: "r2", kind: "file" as const, originalPath: "/gone.md", title: "Gone", reason: "missing_at_export" as const } };
    harness(
      { "/a.md": doc({ resources: [resource("r1", "Site"), ghost] }) },
      { settings: { rightPanelTab: "resources" }, onReferenceInChat: (r, path) => void referenced.push(`${path} ${r.url}`) },
    );
    openMenu("r1");
    expect(labels()[0]).toBe("Reference in chat");
    choose("Reference in chat");
    expect(referenced).toEqual(["/a.md https://r1.example/"]);
    openMenu("r2");
    expect(labels()).not.toContain("Reference in chat");
  });

  it("renames a resource and edits its address in place, normalising the address; a pinned one only unpins", () => {
    const copied: string[] = [];
    const h = harness({ "/a.md": doc({ resources: [resource("r1", "Site")] }) }, { settings: { rightPanelTab: "resources" }, copyText: (text) => copied.push(text) });
    openMenu("r1");
    expect(labels()).toEqual(["Rename", "Edit URL", "Copy URL", "Pin", "New resource in group", "Delete"]);
    choose("Copy URL");
    expect(copied).toEqual(["https://r1.example/"]);
    openMenu("r1");
    choose("Rename");
    const title = byLabel("Resource title") as HTMLInputElement;
    type(title, "Home page");
    fire(title, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.resources[0]!.title).toBe("Home page");
    openMenu("r1");
    choose("Edit URL");
    const url = byLabel("Resource URL") as HTMLInputElement;
    expect(url.placeholder).toBe("https://");
    type(url, "example.org/x");
    fire(url, new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.resources[0]!.url).toBe("https://r1.example/");
    openMenu("r1");
    choose("Edit URL");
    type(byLabel("Resource URL") as HTMLInputElement, "example.org/x");
    fire(byLabel("Resource URL"), new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.docs()["/a.md"]!.resources[0]).toMatchObject({ url: "https://example.org/x", type: "website" });
  });

  it("switches a website's auto-load flags and opens a resource in the place it does not usually open in", () => {
    const opened: string[] = [];
    const pdf = { ...resource("r3", "Report"), type: "file" as const, url: "/home/me/report.pdf" };
    const h = harness(
      { "/a.md": doc({ resources: [resource("r1", "Site", { autoLoad: true }), resource("r2", "Other"), pdf] }) },
      {
        settings: { rightPanelTab: "resources" },
        resourceTargets: { openTarget: (r) => (r.type === "website" ? (r.id === "r1" ? "browser" : "system") : null), openIn: (r, target) => void opened.push(`${r.id} ${target}`) },
      },
    );
    const checks = () => Object.fromEntries([...document.querySelectorAll("[role=menuitemcheckbox]")].map((item) => [item.querySelector(".context-menu-label")!.textContent, item.getAttribute("aria-checked")]));
    openMenu("r2");
    expect(labels()).toEqual(["Rename", "Edit URL", "Auto-load in Browser", "Auto-load file", "Open in Browser", "Pin", "New resource in group", "Delete"]);
    expect(checks()).toEqual({ "Auto-load in Browser": "false", "Auto-load file": "false" });
    expect(q<HTMLElement>('[role=menuitemcheckbox][title="Open this file whenever this webpage opens in the Browser"]')).not.toBeNull();
    choose("Open in Browser");
    // One resource of a document loads with it: switching it on for one takes it from the other.
    openMenu("r2");
    choose("Auto-load in Browser");
    expect(h.docs()["/a.md"]!.resources.map((r) => r.autoLoad === true)).toEqual([false, true, false]);
    openMenu("r2");
    choose("Auto-load file");
    openMenu("r2");
    expect(checks()).toEqual({ "Auto-load in Browser": "true", "Auto-load file": "true", "Whole website (r2.example)": "false" });
    choose("Whole website (r2.example)");
    expect(h.docs()["/a.md"]!.resources[1]).toMatchObject({ autoLoadFile: true, autoLoadFileSite: true });
    // Switching the file off takes the whole website with it.
    openMenu("r2");
    choose("Auto-load file");
    expect(h.docs()["/a.md"]!.resources[1]!.autoLoadFileSite).toBeUndefined();
    openMenu("r1");
    choose("Open in Default Browser");
    openMenu("r3");
    expect(labels()).not.toContain("Open in Browser");
    expect(opened).toEqual(["r2 browser", "r1 system"]);
  });
});

describe("menus of pinned items", () => {
  const labels = () => [...document.querySelectorAll("[role=menu] .context-menu-label")].map((label) => label.textContent);
  const choose = (label: string) => click([...document.querySelectorAll<HTMLElement>("[role=menu] .context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === label)!);
  const openMenu = (key: string) => fire(q(`[data-pinned-key="${key}"] span.panel-task-content, [data-pinned-key="${key}"] .panel-resource-title`)!, new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
  const boards = [
    { id: "b1", name: "Week", columns: [{ id: "c1", name: "To do" }, { id: "c2", name: "Done" }] },
    { id: "b2", name: "Empty", columns: [] },
  ];

  it("adds a pinned task of another document to a board column, copies it and unpins it", () => {
    const added: string[][] = [];
    const copied: string[] = [];
    const h = harness(
      { "/a.md": doc(), "/Other.md": doc({ tasks: [task("t1", "From other")] }) },
      { settings: { rightPanelTab: "tasks", pinnedTasks: [{ id: "t1", filePath: "/Other.md" }] }, boards, onAddToBoard: (...args) => added.push(args), copyText: (text) => copied.push(text) },
    );
    const key = "9:/Other.mdt1";
    openMenu(key);
    expect(labels()).toEqual(["Unpin", "Copy task content", "Add to Board"]);
    choose("Add to Board");
    expect(labels()).toEqual(["Unpin", "Copy task content", "Add to Board", "Week"]);
    choose("Week");
    choose("Done");
    expect(added).toEqual([["/Other.md", "t1", "b1", "c2"]]);
    openMenu(key);
    choose("Copy task content");
    expect(copied).toEqual(["From other"]);
    openMenu(key);
    choose("Unpin");
    expect(h.settings().pinnedTasks).toEqual([]);
  });

  it("offers a document's own task to a board, and a pinned resource only Unpin", () => {
    const added: string[][] = [];
    const h = harness(
      { "/a.md": doc({ tasks: [task("t1", "Mine")] }), "/Other.md": doc({ resources: [resource("r1", "Site")] }) },
      { settings: { rightPanelTab: "tasks", pinnedResources: [{ id: "r1", filePath: "/Other.md" }] }, boards, onAddToBoard: (...args) => added.push(args) },
    );
    fire(q('[data-item-id="t1"] .panel-task-content')!, new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(labels()).toEqual(["Pin", "Add to Board", "New task in group", "Delete"]);
    choose("Add to Board");
    choose("Week");
    choose("To do");
    expect(added).toEqual([["/a.md", "t1", "b1", "c1"]]);
    h.set({ rightPanelTab: "resources" });
    openMenu("9:/Other.mdr1");
    expect(labels()).toEqual(["Unpin"]);
    choose("Unpin");
    expect(h.settings().pinnedResources).toEqual([]);
  });
});

describe("dragging between sections", () => {
  const press = (target: Element, y: number) => fire(target, new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: y }));
  const move = (y: number) => fire(window, new PointerEvent("pointermove", { clientX: 10, clientY: y }));
  const release = (y: number) => fire(window, new PointerEvent("pointerup", { clientX: 10, clientY: y }));
  const sectioned = () =>
    doc({
      sectionsEnabled: true,
      taskSections: [
        { id: "s1", name: "Now" },
        { id: "s2", name: "Later" },
      ],
      tasks: [task("t1", "First", { sectionId: "s1" }), task("t2", "Second", { sectionId: "s2" }), task("t3", "Third", { sectionId: "s2" })],
    });
  const withPointOver = (target: () => Element, run: () => void) => {
    const original = document.elementFromPoint;
    document.elementFromPoint = () => target();
    try {
      run();
    } finally {
      document.elementFromPoint = original;
    }
  };

  it("moves a task into the section it is dropped on, before the item below the pointer, and out of any section on the No section zone", () => {
    const h = harness({ "/a.md": sectioned() }, { settings: { rightPanelTab: "tasks" } });
    const rowsOf = (section: string) => [...document.querySelectorAll<HTMLElement>(`[data-section-drop="${section}"] .side-panel-items > [data-item-id]`)];
    rowsOf("s2").forEach((row, i) => setBox(row, { left: 0, top: 200 + i * 40, width: 300, height: 40 }));
    const zone = q('[data-section-drop=""]')!;
    expect(zone.textContent).toBe("No section");
    withPointOver(
      () => q('[data-section-drop="s2"]')!,
      () => {
        press(q('[data-item-id="t1"] .panel-task-content')!, 20);
        move(230);
        release(230);
      },
    );
    expect(h.docs()["/a.md"]!.tasks.map((t) => `${t.id}:${t.sectionId ?? "-"}`)).toEqual(["t2:s2", "t1:s2", "t3:s2"]);
    withPointOver(
      () => q('[data-section-drop=""]')!,
      () => {
        press(q('[data-item-id="t3"] .panel-task-content')!, 20);
        expect(document.body.classList.contains("side-panel-item-dragging")).toBe(false);
        move(300);
        expect(document.body.classList.contains("side-panel-item-dragging")).toBe(true);
        release(300);
      },
    );
    expect(h.docs()["/a.md"]!.tasks.find((t) => t.id === "t3")!.sectionId).toBeUndefined();
  });

  it("reorders sections when a section header is dragged 4 px, keeping them when it moves less", () => {
    const h = harness({ "/a.md": sectioned() }, { settings: { rightPanelTab: "tasks" } });
    const blocks = () => [...document.querySelectorAll<HTMLElement>(".panel-section")];
    blocks().forEach((block, i) => setBox(block, { left: 0, top: i * 100, width: 300, height: 100 }));
    const header = () => blocks()[0]!.querySelector(".panel-section-name")!;
    press(header(), 10);
    move(13);
    release(250);
    expect(h.docs()["/a.md"]!.taskSections!.map((section) => section.id)).toEqual(["s1", "s2"]);
    press(header(), 10);
    move(14);
    release(250);
    expect(h.docs()["/a.md"]!.taskSections!.map((section) => section.id)).toEqual(["s2", "s1"]);
  });
});
