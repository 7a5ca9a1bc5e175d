// The coding workspace dialog over a fake shell and the real client:
// selection, check, a followed preview, the paged review and apply, answers
// that arrive too late or break their shape, and commands this build lacks.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeCodingWorkspaceClient, nativeClient } from "../../../../src/platform/native";
import { CodingDialog, PREVIEW_POLL_MS, type CodingDialogProps } from "../../../../src/views/aiChat/coding/CodingDialog";
import { CodingChanges } from "../../../../src/views/aiChat/coding/CodingChanges";
import { UNAVAILABLE_WORKSPACE, type CodingChange, type CodingStatus, type CodingWorkspacePort } from "../../../../src/views/aiChat/coding/codingWorkspace";
import { FakeShell, removeShell } from "../../../platform/fakeShell";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const OWNER = { ownerDocumentId: "o", documentId: "d", conversationId: "c", ownerPath: "/lib/app.md", conversationPath: "/lib/app/Conversations/c.md" };
const T1 = "0123456789abcdef0123456789abcdef";
const ID = "fedcba9876543210fedcba9876543210";
const R1 = "1".repeat(64);
const R7 = "7".repeat(64);
const SELECTED: CodingStatus = { token: T1, projectPath: "/src/app", workspacePath: "/cfg/coding-workspaces/x/project", needsSelection: false, fileCount: 12, excludedCount: 3, check: null, preview: null };
const REMEMBERED: CodingStatus = { ...SELECTED, token: null, workspacePath: null, needsSelection: true };
const PASSED = { id: ID, status: "passed", exitCode: 0, output: "ok 3 tests", durationMs: 40, command: { program: "npm", args: ["test"] } } as const;
const UNBUILT = (command: string) => ({ code: "unsupported", message: `${command} is not available in this build` });

let host: HTMLDivElement;
let root: Root;
let shell: FakeShell;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  shell = new FakeShell().install();
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  removeShell();
  vi.useRealTimers();
});

type Answers = Partial<Record<"status" | "select" | "check" | "preview" | "stop" | "review" | "apply", (args: Record<string, unknown>) => unknown>>;

/** The real client over the fake shell, every command answered from the table; a call spy per command. */
function workspace(answers: Answers = {}): CodingWorkspacePort {
  const table: Required<Answers> = {
    status: () => REMEMBERED,
    select: () => SELECTED,
    check: () => PASSED,
    preview: () => ({ id: ID, status: "starting", url: null, output: "" }),
    stop: () => true,
    review: () => ({ revision: R1, changes: [] }),
    apply: ({ paths }) => ({ applied: paths }),
    ...answers,
  };
  for (const [name, answer] of Object.entries(table)) shell.answers.set(`coding_workspace_${name}`, answer);
  const client = makeCodingWorkspaceClient(nativeClient);
  return {
    status: vi.fn(client.status),
    select: vi.fn(client.select),
    check: vi.fn(client.check),
    preview: vi.fn(client.preview),
    stop: vi.fn(client.stop),
    review: vi.fn(client.review),
    apply: vi.fn(client.apply),
  };
}

const fail = (error: unknown) => () => {
  throw error;
};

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

const note = (text: string) => [...host.querySelectorAll(".ai-coding-unavailable")].some((p) => p.textContent === text);

describe("the coding workspace dialog", () => {
  it("asks for a selection, then runs a parsed check in the copy", async () => {
    const port = workspace();
    await render(port);
    expect(host.textContent).toContain("Select this folder again to authorize work on this computer.");
    expect(button("Run check").disabled).toBe(true);
    expect(button("Use Codex coding profile").disabled).toBe(true);

    await press("Select project folder");
    expect(host.textContent).toContain("/src/app 12 files copied · 3 excluded entries");
    expect(host.textContent).toContain("Dependencies, secrets, symlinks and repository internals are excluded from the copy. Check output shows missing dependencies when applicable.");
    await type("Check command", "npm test && rm -rf /");
    await press("Run check");
    expect(alertText()).toBe("Use one program and arguments. Shell operators are unavailable.");
    expect(port.check).not.toHaveBeenCalled();

    await type("Check command", 'npm run "unit tests"');
    await press("Run check");
    expect(shell.calls.at(-1)).toEqual({ name: "coding_workspace_check", args: { owner: OWNER, token: T1, command: { program: "npm", args: ["run", "unit tests"] } } });
    expect(host.textContent).toContain("Check passed · exit 0");
    expect(host.textContent).toContain("ok 3 tests");
  });

  it("shows nothing of a project for a chat that never selected one, and a cancelled pick changes nothing", async () => {
    const port = workspace({ status: () => null, select: () => null });
    await render(port);
    expect(alertText()).toBeNull();
    expect(host.textContent).not.toContain("files copied");
    await press("Select project folder");
    expect(alertText()).toBeNull();
    expect(button("Review changes").disabled).toBe(true);
  });

  it("follows a starting preview every second and opens it once ready", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const starting = { id: ID, status: "starting", url: null, output: "" };
    let current: unknown = SELECTED;
    const port = workspace({
      status: () => current,
      preview: () => {
        current = { ...SELECTED, preview: starting };
        return starting;
      },
    });
    const openUrl = vi.fn(async () => null);
    await render(port, { token: T1, openUrl });
    await press("Start preview");
    expect(port.preview).toHaveBeenCalledWith(OWNER, T1, { program: "npm", args: ["run", "dev", "--", "--host", "127.0.0.1", "--port", "4173"] }, 4173);
    expect(host.textContent).toContain("Preview starting");

    const tick = async () => {
      await act(async () => void vi.advanceTimersByTime(PREVIEW_POLL_MS));
      await settle();
    };
    await tick();
    expect(host.textContent).toContain("Preview starting");
    current = { ...SELECTED, preview: { id: ID, status: "ready", url: "http://127.0.0.1:4173", output: "listening" } };
    await tick();
    expect(host.textContent).toContain("Preview ready");
    await act(async () => button("Open ready preview").click());
    expect(openUrl).toHaveBeenCalledWith("http://127.0.0.1:4173");
    const reads = vi.mocked(port.status).mock.calls.length;
    current = { ...SELECTED, preview: { id: ID, status: "stopped", url: "http://127.0.0.1:4173", output: "" } };
    await tick();
    await tick();
    expect(vi.mocked(port.status).mock.calls.length).toBe(reads + 1);
    expect(host.textContent).not.toContain("Open ready preview");
  });

  it("pages a long review, applies only the chosen files and reviews again", async () => {
    const change = (i: number): CodingChange => ({ path: `src/f${i}.ts`, kind: "modified", before: `old ${i}`, after: `new ${i}`, truncated: false, binary: false });
    const first = [
      { path: "logo.png", kind: "added", before: null, after: null, truncated: false, binary: true },
      { path: "src/new.ts", kind: "added", before: null, after: "export {}", truncated: true, binary: false },
      { path: "src/gone.ts", kind: "deleted", before: "old", after: null, truncated: false, binary: false },
      ...Array.from({ length: 97 }, (_, i) => change(i)),
    ];
    // The core reviews at most 100 changes at once; the page pages what it shows.
    let answer = { revision: R7, changes: first };
    const port = workspace({ status: () => SELECTED, review: () => answer });
    await render(port, { token: T1 });
    await press("Review changes");
    expect(host.textContent).toContain("100 changed files · select the files to apply to /src/app");
    const rows = () => host.querySelectorAll(".ai-coding-changes li").length;
    expect(rows()).toBe(50);
    await press("Show more changes");
    expect(rows()).toBe(100);
    expect(host.textContent).not.toContain("Show more changes");
    expect(host.textContent).toContain("Binary change · review in your project tools before selecting.");
    expect(host.textContent).toContain("New file");
    expect(host.textContent).toContain("Deleted file");
    expect(host.textContent).toContain("Partial diff · only the first 16 KiB of each version is shown. Review the full file in your project tools before applying.");

    expect(button("Apply selected changes").disabled).toBe(true);
    const box = [...host.querySelectorAll("label")].find((l) => l.textContent === "src/gone.ts · deleted")!.querySelector("input")!;
    await act(async () => box.click());
    answer = { revision: R1, changes: first.filter((c) => c.path !== "src/gone.ts") };
    await press("Apply selected changes");
    expect(port.apply).toHaveBeenCalledWith(OWNER, T1, R7, ["src/gone.ts"]);
    expect(host.textContent).toContain("Applied 1 files to /src/app.");
    expect(port.review).toHaveBeenCalledTimes(2);
    expect(host.textContent).toContain("99 changed files");
    // The fresh review starts at the first page again.
    expect(rows()).toBe(50);
  });

  it("refuses to apply while a preview runs, and stops the chat's run with the workspace", async () => {
    const port = workspace({
      status: () => ({ ...SELECTED, preview: { id: ID, status: "ready", url: null, output: "" } }),
      review: () => ({ revision: R1, changes: [{ path: "a.ts", kind: "added", before: null, after: "x", truncated: false, binary: false }] }),
    });
    const onStopRun = vi.fn();
    await render(port, { token: T1, onStopRun });
    await press("Review changes");
    const box = host.querySelector<HTMLInputElement>(".ai-coding-changes input")!;
    await act(async () => box.click());
    expect(button("Apply selected changes").disabled).toBe(true);
    expect(host.textContent).toContain("Stop the preview before applying selected changes.");
    await press("Stop workspace work");
    expect(onStopRun).toHaveBeenCalled();
    expect(port.stop).toHaveBeenCalledWith(OWNER, T1);
  });

  it("stops a check that is still running, whose cancelled receipt then shows", async () => {
    let finish!: (receipt: unknown) => void;
    const port = workspace({ status: () => SELECTED, check: () => new Promise((resolve) => (finish = resolve)) });
    await render(port, { token: T1 });
    await press("Run check");
    expect(host.textContent).toContain("Running check…");
    expect(button("Stop workspace work").disabled).toBe(false);
    await press("Stop workspace work");
    expect(port.stop).toHaveBeenCalledWith(OWNER, T1);
    await act(async () => finish({ ...PASSED, status: "cancelled", exitCode: null, output: "" }));
    await settle();
    expect(host.textContent).toContain("Check cancelled · exit none");
    expect(host.textContent).not.toContain("Running check…");
  });

  it("drops a status that arrives after the owner changed", async () => {
    let answer!: (status: unknown) => void;
    const port = workspace({ status: () => new Promise((resolve) => (answer = resolve)) });
    await render(port);
    const first = answer;
    await render(port, { owner: { ...OWNER, documentId: "d2" } });
    await act(async () => first({ ...SELECTED, projectPath: "/stale" }));
    await settle();
    expect(host.textContent).not.toContain("/stale");
  });

  it.each([
    ["a status whose check has an unknown state", "status", { ...SELECTED, check: { ...PASSED, status: "green" } }],
    ["a selection without its token", "select", { ...SELECTED, token: null }],
  ])("shows %s as a failure and keeps the project actions off", async (_case, command, bad) => {
    const port = workspace({ [command]: () => bad });
    await render(port);
    if (command === "select") await press("Select project folder");
    expect(alertText()).toBe(`The answer of coding_workspace_${command} was not understood.`);
    expect(button("Run check").disabled).toBe(true);
    expect(host.textContent).not.toContain("files copied");
  });

  it.each([
    ["a check whose output is over its budget", "check", "Run check", { ...PASSED, output: "x".repeat(65_537) }],
    ["a review that lists one path twice", "review", "Review changes", { revision: R1, changes: [0, 1].map(() => ({ path: "a", kind: "added", before: null, after: "", truncated: false, binary: false })) }],
  ])("shows %s as a failure and uses none of it", async (_case, command, control, bad) => {
    const port = workspace({ status: () => SELECTED, [command]: () => bad });
    await render(port, { token: T1 });
    await press(control);
    expect(alertText()).toBe(`The answer of coding_workspace_${command} was not understood.`);
    expect(host.textContent).not.toContain("Check passed");
    expect(host.querySelector(".ai-coding-changes")).toBeNull();
    expect(button(control).disabled).toBe(false);
  });

  it("shows an apply that names a path the user did not choose as a failure, not as applied", async () => {
    const port = workspace({
      status: () => SELECTED,
      review: () => ({ revision: R1, changes: ["a.ts", "b.ts"].map((path) => ({ path, kind: "modified", before: "1", after: "2", truncated: false, binary: false })) }),
      apply: () => ({ applied: ["a.ts", "b.ts"] }),
    });
    await render(port, { token: T1 });
    await press("Review changes");
    await act(async () => host.querySelector<HTMLInputElement>(".ai-coding-changes input")!.click());
    await press("Apply selected changes");
    expect(alertText()).toBe("The answer of coding_workspace_apply was not understood.");
    expect(host.textContent).not.toContain("Applied");
  });

  it("shows the core's own words for a refused command", async () => {
    const port = workspace({ status: () => SELECTED, check: fail({ code: "busy", operation: "This isolated coding workspace" }) });
    await render(port, { token: T1 });
    await press("Run check");
    expect(alertText()).toBe("This isolated coding workspace is already in progress");
  });
});

describe("the list of changes", () => {
  it("shows 50, then 100, then 120 changes", async () => {
    const changes = Array.from({ length: 120 }, (_, i): CodingChange => ({ path: `f${i}`, kind: "modified", before: "a", after: "b", truncated: false, binary: false }));
    await act(async () => root.render(<CodingChanges review={{ revision: R1, changes }} projectPath="/src/app" chosen={new Set()} onChoose={() => undefined} />));
    const rows = () => host.querySelectorAll(".ai-coding-changes li").length;
    expect(host.textContent).toContain("120 changed files · select the files to apply to /src/app");
    for (const shown of [50, 100]) {
      expect(rows()).toBe(shown);
      await press("Show more changes");
    }
    expect(rows()).toBe(120);
    expect(host.textContent).not.toContain("Show more changes");
  });
});

describe("commands this build cannot run", () => {
  const unavailable = "Coding workspaces are not available in this version.";
  it.each([
    ["check", "Run check"],
    ["preview", "Start preview"],
    ["review", "Review changes"],
    ["stop", "Stop workspace work"],
  ] as const)("turns off only %s, beside its control, once it answers unavailable", async (command, control) => {
    const port = workspace({ status: () => SELECTED, [command]: fail(UNBUILT(`coding_workspace_${command}`)) });
    await render(port, { token: T1 });
    await press(control);
    expect(alertText()).toBeNull();
    expect(note(unavailable)).toBe(true);
    expect(button(control).disabled).toBe(true);
    for (const other of ["Run check", "Start preview", "Review changes", "Stop workspace work"].filter((c) => c !== control)) expect(button(other).disabled).toBe(false);
  });

  it("keeps selection open while only the status is missing, and the other way round", async () => {
    const port = workspace({ status: fail(UNBUILT("coding_workspace_status")) });
    await render(port);
    expect(alertText()).toBeNull();
    expect(note(unavailable)).toBe(true);
    await press("Select project folder");
    expect(host.textContent).toContain("12 files copied");
    expect(button("Run check").disabled).toBe(false);

    await act(async () => root.unmount());
    root = createRoot(host);
    await render(workspace({ select: fail(UNBUILT("coding_workspace_select")) }));
    await press("Select project folder");
    expect(button("Select project folder").disabled).toBe(true);
    expect(note(unavailable)).toBe(true);
    expect(alertText()).toBeNull();
  });

  it("shows a missing sandbox in its own words on the check", async () => {
    const port = workspace({ status: () => SELECTED, check: fail({ code: "unsupported", message: "The native project-command sandbox is unavailable" }) });
    await render(port, { token: T1 });
    await press("Run check");
    expect(note("The native project-command sandbox is unavailable")).toBe(true);
    expect(button("Run check").disabled).toBe(true);
  });

  it("turns off the apply when it answers unavailable, and keeps the review", async () => {
    const port = workspace({
      status: () => SELECTED,
      review: () => ({ revision: R1, changes: [{ path: "a.ts", kind: "added", before: null, after: "x", truncated: false, binary: false }] }),
      apply: fail(UNBUILT("coding_workspace_apply")),
    });
    await render(port, { token: T1 });
    await press("Review changes");
    await act(async () => host.querySelector<HTMLInputElement>(".ai-coding-changes input")!.click());
    await press("Apply selected changes");
    expect(button("Apply selected changes").disabled).toBe(true);
    expect(note(unavailable)).toBe(true);
    expect(host.textContent).toContain("1 changed files");
  });

  it("a host without workspaces shows every control off for that reason", async () => {
    await render(UNAVAILABLE_WORKSPACE);
    expect(alertText()).toBeNull();
    expect(note(unavailable)).toBe(true);
    expect(button("Review changes").disabled).toBe(true);
    expect(button("Use Codex coding profile").disabled).toBe(true);
  });
});
