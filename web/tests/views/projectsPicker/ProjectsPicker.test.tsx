import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import { ProjectsPicker, type ProjectsPickerProps } from "../../../src/views/projectsPicker";

const mounted = rootPerTest();

const PROJECTS = [
  { id: "a", name: "Alpha", hasOverview: true },
  { id: "b", name: "Beta" },
  { id: "c", name: "Gamma" },
];

function render(overrides: Partial<ProjectsPickerProps> = {}): ProjectsPickerProps {
  const props: ProjectsPickerProps = {
    projects: PROJECTS,
    shortcuts: [],
    hiddenTools: () => [],
    onHiddenTools: vi.fn(),
    activeIds: [],
    combineMode: "or",
    tabLimit: 0,
    recentFirst: false,
    views: [],
    organized: true,
    manage: true,
    onManage: vi.fn(),
    onSelect: vi.fn(),
    onSettings: vi.fn(),
    onCreate: vi.fn(async () => true),
    onRename: vi.fn(async () => true),
    onDelete: vi.fn(async () => true),
    newId: () => "v",
    onAddToPlanner: vi.fn(),
    onOpenOverview: vi.fn(),
    onReorder: vi.fn(),
    sidebarSettings: (project) => <p className="sections">{`sections of ${project.name}`}</p>,
    ...overrides,
  };
  act(() => mounted.root.render(<ProjectsPicker {...props} />));
  return props;
}

const button = (label: string, scope: ParentNode = mounted.host) =>
  [...scope.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === label || b.textContent === label) ?? null;
const row = (id: string) => mounted.host.querySelector(`[data-project-id="${id}"]`)!;
const pointer = (target: Element, type: string, clientY: number) =>
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientY })));

describe("the Projects picker's rows", () => {
  it("offers the overview only for a Project that has one, and each Project's sidebar tab settings", () => {
    const props = render();
    expect(button("Open Overview", row("a"))).not.toBeNull();
    expect(button("Open Overview", row("b"))).toBeNull();
    act(() => button("Open Overview", row("a"))!.click());
    expect(props.onOpenOverview).toHaveBeenCalledWith("a");
    act(() => button("Sidebar", row("b"))!.click());
    expect(row("b").querySelector('[aria-label="Sidebar tab"]')?.textContent).toBe("Sidebar tabsections of Beta");
  });

  it.each([true, false])("opens the Add-to-Planner menu under a Project's button (manage mode %s)", (manage) => {
    const props = render({ manage });
    act(() => button("Add Beta to Planner", row("b"))!.click());
    expect(props.onAddToPlanner).toHaveBeenCalledWith(PROJECTS[1], { x: 0, y: 0 });
  });

  it("reorders by a grip dragged past the rows' middles, and ignores a press that moves less than the threshold", () => {
    const props = render();
    ["a", "b", "c"].forEach((id, i) => {
      row(id).getBoundingClientRect = () => ({ top: i * 20, height: 20 }) as DOMRect;
    });
    const grip = row("a").querySelector('[aria-label="Reorder Alpha"]')!;
    pointer(grip, "pointerdown", 10);
    pointer(grip, "pointermove", 14);
    pointer(grip, "pointerup", 14);
    expect(props.onReorder).not.toHaveBeenCalled();
    pointer(grip, "pointerdown", 10);
    pointer(grip, "pointermove", 45);
    expect(row("c").className).toContain("projects-picker__row--drop-before");
    pointer(grip, "pointerup", 45);
    expect(props.onReorder).toHaveBeenCalledWith(["b", "a", "c"]);
  });

  it("reorders a quick drag whose moves and release all arrive before the picker renders again", () => {
    const props = render();
    ["a", "b", "c"].forEach((id, i) => {
      row(id).getBoundingClientRect = () => ({ top: i * 20, height: 20 }) as DOMRect;
    });
    const grip = row("c").querySelector('[aria-label="Reorder Gamma"]')!;
    const send = (type: string, clientY: number) => grip.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientY }));
    act(() => {
      send("pointerdown", 50);
      send("pointermove", 46);
      send("pointermove", 2);
      send("pointerup", 2);
    });
    expect(props.onReorder).toHaveBeenCalledWith(["c", "a", "b"]);
  });

  it("keeps a name whose creation failed selected, and shows the operation's refusal under the list", async () => {
    render({ manage: false, onCreate: vi.fn(async () => false) });
    act(() => button("Add project")!.click());
    const input = mounted.host.querySelector<HTMLInputElement>('input[aria-label="Project name"]')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "Delta");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => button("Create project")!.click());
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
    expect(mounted.host.querySelector('[role="alert"]')).toBeNull();
    render({ manage: false, error: "A Project folder with that name already exists." });
    expect(mounted.host.querySelector('[role="alert"]')?.textContent).toBe("A Project folder with that name already exists.");
  });
});

describe("the Projects picker's guards", () => {
  const typeIn = (input: HTMLInputElement, text: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });

  it.each([
    ["delete", false],
    ["DELETE ", false],
    ["DELETE", true],
  ])("deletes a Project only once the field holds exactly DELETE (%j)", (typed, enabled) => {
    const props = render();
    act(() => button("Delete project", row("b"))!.click());
    const dialog = document.querySelector('[role="alertdialog"][aria-label="Delete project?"]')!;
    typeIn(dialog.querySelector("input")!, typed);
    const confirm = [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Delete project")!;
    expect(confirm.disabled).toBe(!enabled);
    act(() => void dialog.querySelector("input")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(props.onDelete).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it("keeps the last enabled tool of a Project from being turned off", () => {
    const props = render({ hiddenTools: () => ["notes", "tasks", "resources"] });
    act(() => button("Tools", row("a"))!.click());
    const socials = row("a").querySelector<HTMLInputElement>('input[aria-label="Enable Socials for Alpha"]')!;
    expect([socials.checked, socials.disabled, socials.parentElement!.title]).toEqual([true, true, "Keep at least one tool enabled"]);
    act(() => row("a").querySelector<HTMLInputElement>('input[aria-label="Enable Notes for Alpha"]')!.click());
    expect(props.onHiddenTools).toHaveBeenCalledWith("a", ["tasks", "resources"]);
  });

  it("combines tabs only with more than one Project active, and steps Max tabs from All", () => {
    render({ manage: false, activeIds: ["a"] });
    const or = button("Or")!;
    expect([or.disabled, or.parentElement!.title]).toEqual([true, "Select more than one project to combine them"]);
    const props = render({ manage: false, activeIds: ["a", "b"] });
    expect([button("Or")!.disabled, button("Or")!.parentElement!.title]).toEqual([false, "Or: one sidebar tab per project. And: one tab with all selected projects."]);
    act(() => button("And")!.click());
    act(() => button("Show fewer tabs")!.click());
    expect(props.onSettings).toHaveBeenNthCalledWith(1, { projectCombineMode: "and" });
    expect(props.onSettings).toHaveBeenNthCalledWith(2, { sidebarTabLimit: 2 });
    expect(button("Show more tabs")!.disabled).toBe(true);
  });

  it("saves the selection as a view under a free name, and refuses a taken one", async () => {
    const views = [{ id: "v1", name: "Launch", projectIds: ["a"], combine: "or" as const }];
    const props = render({ manage: false, activeIds: ["a", "b"], combineMode: "and", views });
    act(() => button("Save current view")!.click());
    const field = mounted.host.querySelector<HTMLInputElement>('input[aria-label="View name"]')!;
    typeIn(field, " launch ");
    await act(async () => button("Save view")!.click());
    expect(mounted.host.querySelector('[role="alert"]')?.textContent).toBe("A view with that name already exists.");
    typeIn(field, " Both ");
    await act(async () => button("Save view")!.click());
    expect(props.onSettings).toHaveBeenCalledWith({ savedProjectViews: [...views, { id: "v", name: "Both", projectIds: ["a", "b"], combine: "and" }] });
    render({ manage: false, activeIds: ["a"], views });
    expect(button("Save current view")!.disabled).toBe(true);
    expect(mounted.host.querySelector(".projects-picker__section[aria-label='Saved views'] small")?.textContent).toBe("1 project");
  });
});

describe("the Projects picker's connected webpages", () => {
  const webpages = () => ({
    pagesOf: (id: string) =>
      id === "a"
        ? [
            { url: "https://docs.example.org/guide", title: "Guide" },
            { url: "https://news.example.org/", title: "", site: true },
          ]
        : [],
    onOpen: vi.fn(),
    onDisconnect: vi.fn(),
    onWholeSite: vi.fn(),
  });

  it("lists a Project's pages, opens one, marks a whole website and disconnects a page", () => {
    const pages = webpages();
    render({ webpages: pages });
    const webpagesButton = button("Webpages", row("a"))!;
    expect(webpagesButton.title).toBe("Webpages that open this project in the Browser");
    act(() => webpagesButton.click());
    const list = row("a").querySelector('[aria-label="Connected webpages"]')!;
    const items = [...list.querySelectorAll("li")];
    expect(items.map((item) => item.querySelector(".projects-picker__webpage")!.textContent)).toEqual([
      "Guidehttps://docs.example.org/guide",
      "https://news.example.org/https://news.example.org/",
    ]);
    const wholeSite = items.map((item) => item.querySelector<HTMLInputElement>('input[type="checkbox"]')!);
    expect(wholeSite.map((box) => box.checked)).toEqual([false, true]);
    expect(items[0]!.querySelector("label")!.title).toBe("Open Alpha from any webpage of docs.example.org, not only this one");

    act(() => items[0]!.querySelector<HTMLButtonElement>(".projects-picker__webpage")!.click());
    expect(pages.onOpen).toHaveBeenCalledWith("https://docs.example.org/guide");
    act(() => wholeSite[0]!.click());
    act(() => wholeSite[1]!.click());
    expect(pages.onWholeSite.mock.calls).toEqual([
      ["a", "https://docs.example.org/guide", true],
      ["a", "https://news.example.org/", false],
    ]);
    act(() => button("Disconnect this webpage", items[1]!)!.click());
    expect(pages.onDisconnect).toHaveBeenCalledWith("a", "https://news.example.org/");
  });

  it("offers no Whole website switch that would repeat a website the Project already stands for", () => {
    const pages = { ...webpages(), pagesOf: () => [{ url: "https://news.example.org/", title: "", site: true }, { url: "https://news.example.org/today", title: "Today" }] };
    render({ webpages: pages });
    act(() => button("Webpages", row("a"))!.click());
    const boxes = [...row("a").querySelectorAll<HTMLInputElement>('[aria-label="Connected webpages"] input[type="checkbox"]')];
    expect(boxes.map((box) => box.disabled)).toEqual([false, true]);
    act(() => boxes[1]!.click());
    expect(pages.onWholeSite).not.toHaveBeenCalled();
  });

  it("tells how to connect a page when a Project has none, and has no Webpages without a browser", () => {
    render({ webpages: webpages() });
    act(() => button("Webpages", row("b"))!.click());
    expect(row("b").querySelector(".projects-picker__webpages-empty")?.textContent).toBe("Right-click a webpage in the Browser and choose Connect Webpage to Project.");
    render();
    expect(button("Webpages", row("a"))).toBeNull();
  });
});
