// The coding workspace dialog over a scripted workspace: selection, check,
// a followed preview, the paged review and apply, and answers that arrive
// too late.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CodingDialog, PREVIEW_POLL_MS, type CodingDialogProps } from "../../../src/views/aiChat/CodingDialog";
import { UNAVAILABLE_WORKSPACE, type CodingChange, type CodingStatus, type CodingWorkspacePort } from "../../../src/views/aiChat/codingWorkspace";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OWNER = { ownerDocumentId: "o", documentId: "d", conversationId: "c", ownerPath: "/lib/app.md", conversationPath: "/lib/app/Conversations/c.md" };
const SELECTED: CodingStatus = { token: "t1", projectPath: "/src/app", needsSelection: false, fileCount: 12, excludedCount: 3, check: null, preview: null };

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

function workspace(extra: Partial<CodingWorkspacePort> = {}): CodingWorkspacePort {
  return {
    status: vi.fn(async () => ({ ...SELECTED, needsSelection: true })),
    select: vi.fn(async () => SELECTED),
    check: vi.fn(async () => ({ status: "passed", exitCode: 0, output: "ok 3 tests" })),
    preview: vi.fn(async () => ({ status: "starting", url: null, output: "" })),
    stop: vi.fn(async () => null),
    review: vi.fn(async () => ({ revision: "r1", changes: [] })),
    apply: vi.fn(async (_o, _t, _r, paths: readonly string[]) => ({ applied: [...paths] })),
    ...extra,
  };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function render(port: CodingWorkspacePort, extra: Partial<CodingDialogProps> = {}): Promise<void> {
  const props: CodingDialogProps = {
    ownerName: "app.md", owner: OWNER, token: null, port, coding: false, locked: false,
    onProfile: () => undefined, onStopRun: () => undefined, onClose: () => undefined, ...extra,
  };
  await act(async () => root.render(<CodingDialog {...props} />));
  await settle();
}

const button = (label: string) => {
  const found = [...host.querySelectorAll("button")].find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label} in ${host.textContent}`);
  return found;
};
async function press(label: string): Promise<void> {
  await act(async () => button(label).click());
  await settle();
}
async function type(label: string, text: string): Promise<void> {
  const input = [...host.querySelectorAll("label")].find((l) => l.textContent?.startsWith(label))!.querySelector("input")!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  await act(async () => {
    setValue.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const alertText = () => host.querySelector('[role="alert"]')?.textContent ?? null;

describe("the coding workspace dialog", () => {
  it("asks for a selection, then runs a parsed check in the copy", async () => {
    const port = workspace();
    await render(port);
    expect(host.textContent).toContain("Select this folder again to authorize work on this computer.");
    expect(button("Run check").disabled).toBe(true);

    await press("Select project folder");
    expect(host.textContent).toContain("/src/app 12 files copied · 3 excluded entries");
    await type("Check command", "npm test && rm -rf /");
    await press("Run check");
    expect(alertText()).toBe("Use one program and arguments. Shell operators are unavailable.");
    expect(port.check).not.toHaveBeenCalled();

    await type("Check command", 'npm run "unit tests"');
    await press("Run check");
    expect(port.check).toHaveBeenCalledWith(OWNER, "t1", { program: "npm", args: ["run", "unit tests"] });
    expect(host.textContent).toContain("Check passed · exit 0");
    expect(host.textContent).toContain("ok 3 tests");
  });

  it("follows a starting preview every second and opens it once ready", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const starting = { status: "starting", url: null, output: "" };
    let current: CodingStatus = SELECTED;
    const port = workspace({
      status: vi.fn(async () => current),
      preview: vi.fn(async () => {
        current = { ...SELECTED, preview: starting };
        return starting;
      }),
    });
    const openUrl = vi.fn(async () => null);
    await render(port, { token: "t1", openUrl });
    await press("Start preview");
    expect(port.preview).toHaveBeenCalledWith(OWNER, "t1", { program: "npm", args: ["run", "dev", "--", "--host", "127.0.0.1", "--port", "4173"] }, 4173);
    expect(host.textContent).toContain("Preview starting");

    const tick = async () => {
      await act(async () => void vi.advanceTimersByTime(PREVIEW_POLL_MS));
      await settle();
    };
    await tick();
    expect(host.textContent).toContain("Preview starting");
    current = { ...SELECTED, preview: { status: "ready", url: "http://127.0.0.1:4173/", output: "listening" } };
    await tick();
    expect(host.textContent).toContain("Preview ready");
    await act(async () => button("Open ready preview").click());
    expect(openUrl).toHaveBeenCalledWith("http://127.0.0.1:4173/");
    const reads = vi.mocked(port.status).mock.calls.length;
    current = { ...SELECTED, preview: { status: "stopped", url: null, output: "" } };
    await tick();
    await tick();
    expect(vi.mocked(port.status).mock.calls.length).toBe(reads + 1);
  });

  it("pages a long review, applies only the chosen files and reviews again", async () => {
    const change = (i: number): CodingChange => ({ path: `src/f${i}.ts`, kind: "modified", before: `old ${i}`, after: `new ${i}`, truncated: false, binary: false });
    const changes = [
      { path: "logo.png", kind: "added", before: null, after: null, truncated: false, binary: true },
      { path: "src/new.ts", kind: "added", before: null, after: "export {}", truncated: true, binary: false },
      { path: "src/gone.ts", kind: "deleted", before: "old", after: null, truncated: false, binary: false },
      ...Array.from({ length: 117 }, (_, i) => change(i)),
    ];
    const port = workspace({ status: vi.fn(async () => SELECTED), review: vi.fn(async () => ({ revision: "r7", changes })) });
    await render(port, { token: "t1" });
    await press("Review changes");
    expect(host.textContent).toContain("120 changed files · select the files to apply to /src/app");
    const rows = () => host.querySelectorAll(".ai-coding-changes li").length;
    expect(rows()).toBe(50);
    await press("Show more changes");
    expect(rows()).toBe(100);
    await press("Show more changes");
    expect(rows()).toBe(120);
    expect(host.textContent).toContain("Binary change · review in your project tools before selecting.");
    expect(host.textContent).toContain("New file");
    expect(host.textContent).toContain("Deleted file");
    expect(host.textContent).toContain("Partial diff · only the first 16 KiB of each version is shown.");

    expect(button("Apply selected changes").disabled).toBe(true);
    const box = [...host.querySelectorAll("label")].find((l) => l.textContent === "src/gone.ts · deleted")!.querySelector("input")!;
    await act(async () => box.click());
    await press("Apply selected changes");
    expect(port.apply).toHaveBeenCalledWith(OWNER, "t1", "r7", ["src/gone.ts"]);
    expect(host.textContent).toContain("Applied 1 files to /src/app.");
    expect(port.review).toHaveBeenCalledTimes(2);
  });

  it("refuses to apply while a preview runs, and stops the chat's run with the workspace", async () => {
    const port = workspace({
      status: vi.fn(async () => ({ ...SELECTED, preview: { status: "ready", url: null, output: "" } })),
      review: vi.fn(async () => ({ revision: "r1", changes: [{ path: "a.ts", kind: "added", before: null, after: "x", truncated: false, binary: false }] })),
    });
    const onStopRun = vi.fn();
    await render(port, { token: "t1", onStopRun });
    await press("Review changes");
    const box = host.querySelector<HTMLInputElement>(".ai-coding-changes input")!;
    await act(async () => box.click());
    expect(button("Apply selected changes").disabled).toBe(true);
    expect(host.textContent).toContain("Stop the preview before applying selected changes.");
    await press("Stop workspace work");
    expect(onStopRun).toHaveBeenCalled();
    expect(port.stop).toHaveBeenCalledWith(OWNER, "t1");
  });

  it("drops a status that arrives after the owner changed", async () => {
    let answer!: (status: CodingStatus) => void;
    const port = workspace({ status: vi.fn(() => new Promise<CodingStatus>((resolve) => (answer = resolve))) });
    await render(port);
    const first = answer;
    await render(port, { owner: { ...OWNER, documentId: "d2" } });
    await act(async () => first({ ...SELECTED, projectPath: "/stale" }));
    await settle();
    expect(host.textContent).not.toContain("/stale");
  });

  it("shows why a workspace is unavailable and keeps the project actions off", async () => {
    await render(UNAVAILABLE_WORKSPACE);
    expect(alertText()).toBe("Coding workspaces are not available in this version.");
    expect(button("Review changes").disabled).toBe(true);
    expect(button("Use Codex coding profile").disabled).toBe(true);
  });
});
