// The coding workspace client over a fake shell: each command's answer is
// taken only in its exact shape and within its bounds, and a command this
// build lacks answers with one plain text.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CODING_UNAVAILABLE, isCodingUnavailable, makeCodingWorkspaceClient, nativeClient, NativeClientError } from "../../../src/platform/native";
import { FakeShell, removeShell } from "../fakeShell";

const OWNER = { ownerDocumentId: "o", documentId: "d", conversationId: "c", ownerPath: "/lib/app.md", conversationPath: "/lib/app/Conversations/c.md" };
const TOKEN = "0123456789abcdef0123456789abcdef";
const ID = "fedcba9876543210fedcba9876543210";
const REVISION = "a".repeat(64);
const RUN = { id: ID, status: "failed", exitCode: 2, output: "1 failing", durationMs: 812, command: { program: "npm", args: ["test"] } };
const PREVIEW = { id: ID, status: "ready", url: "http://127.0.0.1:4173", output: "listening" };
const LIVE = { token: TOKEN, projectPath: "/src/app", workspacePath: "/cfg/coding-workspaces/x/project", needsSelection: false, fileCount: 12, excludedCount: 3, check: RUN, preview: PREVIEW };
const REMEMBERED = { ...LIVE, token: null, workspacePath: null, needsSelection: true, check: null, preview: null };
const CHANGE = { path: "src/a.ts", kind: "modified", binary: false, before: "old", after: "new", truncated: false };

let shell: FakeShell;
const client = makeCodingWorkspaceClient(nativeClient);
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(() => removeShell());

const calls = {
  status: () => client.status(OWNER, TOKEN),
  select: () => client.select(OWNER),
  check: () => client.check(OWNER, TOKEN, { program: "npm", args: ["test"] }),
  preview: () => client.preview(OWNER, TOKEN, { program: "npm", args: ["run", "dev"] }, 4173),
  stop: () => client.stop(OWNER, TOKEN),
  review: () => client.review(OWNER, TOKEN),
  apply: () => client.apply(OWNER, TOKEN, REVISION, ["src/a.ts", "b.txt"]),
  read: () => client.read(OWNER, TOKEN, "src/a.ts"),
} as const;
type Name = keyof typeof calls;

async function answer(name: Name, value: unknown): Promise<unknown> {
  shell.answers.set(`coding_workspace_${name}`, () => value);
  return calls[name]();
}

describe("answers in their shape", () => {
  it.each<[Name, unknown, unknown]>([
    ["status", LIVE, LIVE],
    ["status", REMEMBERED, REMEMBERED],
    ["status", null, null],
    ["status", { ...LIVE, preview: { ...PREVIEW, status: "starting", url: null, output: "" } }, { ...LIVE, preview: { ...PREVIEW, status: "starting", url: null, output: "" } }],
    ["select", null, null],
    ["select", LIVE, LIVE],
    ["check", RUN, RUN],
    ["check", { ...RUN, status: "timedOut", exitCode: null }, { ...RUN, status: "timedOut", exitCode: null }],
    ["preview", PREVIEW, PREVIEW],
    ["stop", true, true],
    ["stop", false, false],
    ["review", { revision: REVISION, changes: [] }, { revision: REVISION, changes: [] }],
    ["review", { revision: REVISION, changes: [CHANGE, { ...CHANGE, path: "n", kind: "added", before: null }] }, { revision: REVISION, changes: [CHANGE, { ...CHANGE, path: "n", kind: "added", before: null }] }],
    ["apply", { applied: ["b.txt"] }, { applied: ["b.txt"] }],
    ["read", { path: "src/a.ts", text: "x" }, { path: "src/a.ts", text: "x" }],
  ])("%s takes %j", async (name, value, expected) => {
    await expect(answer(name, value)).resolves.toEqual(expected);
  });

  it("sends the owner, the token and the command as the catalogue names them", async () => {
    await answer("preview", PREVIEW);
    expect(shell.calls.at(-1)).toEqual({
      name: "coding_workspace_preview",
      args: { owner: OWNER, token: TOKEN, command: { program: "npm", args: ["run", "dev"] }, port: 4173 },
    });
    await client.status(OWNER, null);
    expect(shell.calls.at(-1)!.args).toEqual({ owner: OWNER, token: null });
  });
});

describe("answers that break their shape or bounds", () => {
  const long = (n: number) => "x".repeat(n);
  it.each<[Name, string, unknown]>([
    ["status", "not an object", "ready"],
    ["status", "a live status without a token", { ...LIVE, token: null }],
    ["status", "a token that is not a local handle", { ...LIVE, token: "../x" }],
    ["status", "a remembered status with a token", { ...REMEMBERED, token: TOKEN }],
    ["status", "a negative file count", { ...LIVE, fileCount: -1 }],
    ["status", "a fractional excluded count", { ...LIVE, excludedCount: 1.5 }],
    ["status", "a check of an unknown status", { ...LIVE, check: { ...RUN, status: "ok" } }],
    ["status", "a preview served beyond the loopback address", { ...LIVE, preview: { ...PREVIEW, url: "http://example.com:4173" } }],
    ["status", "a preview address with a path after the port", { ...LIVE, preview: { ...PREVIEW, url: "http://127.0.0.1:4173/@evil" } }],
    ["status", "a preview port out of range", { ...LIVE, preview: { ...PREVIEW, url: "http://127.0.0.1:70000" } }],
    ["select", "an empty project path", { ...LIVE, projectPath: "" }],
    ["check", "output over the core's budget", { ...RUN, output: long(65_537) }],
    ["check", "an exit code that is not a whole number", { ...RUN, exitCode: "2" }],
    ["check", "no command", { ...RUN, command: undefined }],
    ["preview", "no id", { ...PREVIEW, id: undefined }],
    ["stop", "not a boolean", "true"],
    ["review", "a revision that is not a digest", { revision: "r1", changes: [] }],
    ["review", "more than 100 changes", { revision: REVISION, changes: Array.from({ length: 101 }, (_, i) => ({ ...CHANGE, path: `f${i}` })) }],
    ["review", "one path twice", { revision: REVISION, changes: [CHANGE, CHANGE] }],
    ["review", "an unknown kind", { revision: REVISION, changes: [{ ...CHANGE, kind: "renamed" }] }],
    ["review", "old text of an added file", { revision: REVISION, changes: [{ ...CHANGE, kind: "added" }] }],
    ["review", "new text of a deleted file", { revision: REVISION, changes: [{ ...CHANGE, kind: "deleted" }] }],
    ["review", "a side over 16 KiB", { revision: REVISION, changes: [{ ...CHANGE, after: long(16_385) }] }],
    ["review", "an empty path", { revision: REVISION, changes: [{ ...CHANGE, path: "" }] }],
    ["apply", "a path that was not chosen", { applied: ["src/a.ts", "package.json"] }],
    ["apply", "a path applied twice", { applied: ["b.txt", "b.txt"] }],
    ["apply", "no list", { applied: "b.txt" }],
    ["read", "another file's text", { path: "src/b.ts", text: "x" }],
  ])("%s refuses %s", async (name, _case, value) => {
    const failure = await answer(name, value).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(NativeClientError);
    expect((failure as Error).message).toBe(`The answer of coding_workspace_${name} was not understood.`);
    expect(isCodingUnavailable(failure)).toBe(false);
  });
});

describe("failures", () => {
  it.each<[string, unknown, string, boolean]>([
    ["the build's unsupported answer", { code: "unsupported", message: "coding_workspace_check is not available in this build" }, CODING_UNAVAILABLE, true],
    ["a missing sandbox", { code: "unsupported", message: "The native project-command sandbox is unavailable" }, "The native project-command sandbox is unavailable", true],
    ["a refused program", { code: "invalid_argument", message: "Use a supported project build/test program with at most 64 arguments; shell command strings are not accepted" }, "Use a supported project build/test program with at most 64 arguments; shell command strings are not accepted", false],
    ["a busy workspace", { code: "busy", operation: "This isolated coding workspace" }, "This isolated coding workspace is already in progress", false],
    ["a limit", { code: "limit_reached", limit: "16 local coding workspaces; restart before selecting more projects" }, "16 local coding workspaces; restart before selecting more projects", false],
    ["a file failure with a path", { code: "io_error", operation: "Inspect coding project", path: "/src/app", message: "No such file or directory" }, "Inspect coding project failed for /src/app: No such file or directory", false],
    ["a file failure without a path", { code: "io_error", operation: "Create coding identity", path: null, message: "short read" }, "Create coding identity failed: short read", false],
    ["a shell failure text", "invalid args `token` for command `coding_workspace_check`", "invalid args `token` for command `coding_workspace_check`", false],
  ])("%s", async (_case, error, text, unavailable) => {
    shell.fail("coding_workspace_check", error);
    const failure = await calls.check().catch((e: unknown) => e);
    expect((failure as Error).message).toBe(text);
    expect(isCodingUnavailable(failure)).toBe(unavailable);
  });
});
