// The Projects picker, which loads when first opened: opened at a point (from
// a sidebar tab) it opens once it is in, as it is placed by its size then; a
// load that fails says so, closes the picker and leaves the window as it was,
// and the next opening loads it again.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "../../../src/app/ErrorBoundary";
import type { FrameController } from "../../../src/app/frameController";
import { PICKER_UNAVAILABLE, useProjectsPicker } from "../../../src/app/layoutOperations/ProjectsPickerHost";
import { createStateCell } from "../../../src/stores/activation";
import { lazyWithPreload, type PreloadableComponent } from "../../../src/ui";
import type { ProjectsPickerProps } from "../../../src/views/projectsPicker";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const PROJECTS = [{ id: "project-alpha", name: "Alpha", createdAt: "2026-01-01T00:00:00.000Z", groupIds: [], folderPaths: [], filePaths: [] }];

/** The frame's use of the picker: it hangs from the toolbar while open. */
function Toolbar({ frame, picker }: { frame: FrameController; picker: PreloadableComponent<ProjectsPickerProps> }) {
  const { picker: host } = useProjectsPicker(frame, undefined, picker);
  return (
    <div>
      <button type="button" onClick={() => host.onOpen()}>
        Projects
      </button>
      <button type="button" onClick={() => host.onOpen({ x: 10, y: 20 })}>
        Projects tab
      </button>
      {host.open ? <section aria-label="picker">{host.content}</section> : null}
    </div>
  );
}

const settle = () => act(async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
});
async function waitFor(condition: () => boolean, what: string) {
  const until = Date.now() + 10_000;
  while (!condition()) {
    if (Date.now() > until) throw new Error(`Timed out waiting for ${what}: ${document.body.textContent}`);
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
}
const press = (label: string) => act(async () => [...document.querySelectorAll("button")].find((b) => b.textContent === label)!.click());

const fakeFrame = () =>
  ({
    settings: createStateCell<Record<string, unknown>>({ projects: PROJECTS, activeProjectIds: [] }),
    showErrorToast: vi.fn(), updateSettings: vi.fn(), layout: {}, sidebar: {}, browserOpening: {},
  }) as unknown as FrameController & { showErrorToast: ReturnType<typeof vi.fn> };
const shownPicker = () => document.querySelector('section[aria-label="picker"]');

describe("the Projects picker opened at a point before its module is in", () => {
  it("opens once it is in, never empty", async () => {
    let release = () => undefined as void;
    const arrived = new Promise<void>((resolve) => (release = resolve));
    const picker = lazyWithPreload<ProjectsPickerProps>(() => arrived.then(() => import("../../../src/views/projectsPicker")).then((module) => ({ default: module.ProjectsPicker })));
    mounted = mount(<Toolbar frame={fakeFrame()} picker={picker} />);
    await press("Projects tab");
    await settle();
    expect(shownPicker()).toBeNull();
    release();
    await waitFor(() => shownPicker() !== null, "the picker open");
    expect(shownPicker()!.textContent).toContain("Alpha");
  });
});

describe("the Projects picker when its module cannot be fetched", () => {
  it("says so, closes, keeps the window, and loads on the next opening", async () => {
    // The module's file is gone until the test puts it back: every load meanwhile fails.
    let back = false;
    const loads = vi.fn(async () =>
      back
        ? import("../../../src/views/projectsPicker").then((module) => ({ default: module.ProjectsPicker }))
        : Promise.reject(new TypeError("'text/html' is not a valid JavaScript MIME type.")),
    );
    const picker = lazyWithPreload<ProjectsPickerProps>(loads);
    const showErrorToast = vi.fn();
    const settings = createStateCell<Record<string, unknown>>({ projects: PROJECTS, activeProjectIds: [] });
    const frame = { settings, showErrorToast, updateSettings: vi.fn(), layout: {}, sidebar: {}, browserOpening: {} } as unknown as FrameController;
    mounted = mount(
      <ErrorBoundary onReload={() => undefined}>
        <p>the editor</p>
        <Toolbar frame={frame} picker={picker} />
      </ErrorBoundary>,
    );

    await press("Projects");
    await settle();
    expect(showErrorToast.mock.calls).toEqual([[PICKER_UNAVAILABLE]]);
    expect(mounted.host.textContent).toBe("the editorProjectsProjects tab");

    back = true;
    await press("Projects");
    await waitFor(() => document.querySelector('section[aria-label="picker"]')?.textContent?.includes("Alpha") === true, "the picker listing Alpha");
    expect(showErrorToast).toHaveBeenCalledOnce();
  });
});
