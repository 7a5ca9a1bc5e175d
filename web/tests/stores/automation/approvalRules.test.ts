// @vitest-environment node
import { describe, expect, it } from "vitest";
import { approvalWording, errorRecord, isSessionTrustable, toolNeedsApproval } from "../../../src/stores/automation";

const DOC = "/home/me/Velmar/Plan.md";

describe("approval wording", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["velmar_create_document", { path: DOC, body: "  Hello\n\n world " }, { action: "Create document", target: "Plan.md", targetPath: DOC, detail: "Hello world" }],
    ["velmar_update_note", { path: DOC, patch: { deleted: true } }, { action: "Move note to trash" }],
    ["velmar_update_note", { path: DOC, patch: { deleted: false } }, { action: "Restore note" }],
    ["velmar_update_note", { path: DOC, patch: { title: "A", content: "B" } }, { action: "Edit note", detail: "A — B" }],
    ["velmar_update_task", { path: DOC, patch: { completed: true } }, { action: "Complete task" }],
    ["velmar_update_task", { path: DOC, patch: { completed: false } }, { action: "Reopen task" }],
    ["velmar_archive_resources", { path: DOC, resourceIds: ["a"] }, { action: "Archive 1 item and delete the originals" }],
    ["velmar_archive_resources", { path: DOC, resourceIds: ["a"], paths: ["x.png"], name: "Logos" }, { action: "Archive 2 items and delete the originals", detail: "Logos — x.png" }],
    ["velmar_schedule_document", { path: DOC, date: "2026-03-05" }, { action: "Plan for 2026-03-05" }],
    ["velmar_save_design", { ownerPath: DOC, title: "Poster" }, { action: "Create in Canvas", target: "Plan.md", detail: "Poster" }],
    ["velmar_patch_design", { ownerPath: DOC, patch: { html: {}, css: {} } }, { action: "Fix creation HTML/CSS", detail: "HTML, CSS" }],
    ["velmar_open_project", {}, { action: "Change workspace", target: "a document" }],
  ])("%s says what will happen", (tool, args, expected) => {
    expect(approvalWording(tool, args)).toEqual(expect.objectContaining(expected));
  });

  it("cuts a long detail at 140 characters and keeps the whole text to show on request", () => {
    const body = "word ".repeat(60);
    const wording = approvalWording("velmar_update_document", { path: DOC, body });
    expect(wording.detail).toHaveLength(140);
    expect(wording.detail!.endsWith("…")).toBe(true);
    expect(wording.fullDetail).toBe(body);
    expect(approvalWording("velmar_update_document", { path: DOC, body: "a".repeat(140) }).fullDetail).toBeUndefined();
  });
});

describe("who asks", () => {
  it.each<[string, Record<string, unknown>, string | null, boolean]>([
    ["velmar_read_document", { path: DOC }, null, false],
    ["velmar_open_document", { path: DOC }, null, false],
    ["velmar_get_image_job", { ownerPath: DOC }, null, false],
    ["velmar_add_note", { path: DOC }, null, true],
    ["velmar_add_note", { path: DOC }, DOC, true],
    ["velmar_generate_image", { ownerPath: DOC }, DOC, false],
    ["velmar_generate_image", { ownerPath: "/other.md" }, DOC, true],
    ["velmar_generate_image", { ownerPath: DOC }, null, true],
    ["velmar_not_a_tool", {}, null, false],
  ])("%s (%o, chat owner %s) asks: %s", (tool, args, owner, asks) => {
    expect(toolNeedsApproval(tool, args, owner)).toBe(asks);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ["velmar_add_task", {}, true],
    ["velmar_update_document", { body: "text" }, true],
    ["velmar_update_document", { body: "  " }, false],
    ["velmar_update_task", { patch: { completed: true } }, true],
    ["velmar_update_task", { patch: { deleted: true } }, false],
    ["velmar_archive_resources", {}, false],
    ["velmar_generate_image", {}, false],
  ])("session trust covers %s %o: %s", (tool, args, covered) => {
    expect(isSessionTrustable(tool, args)).toBe(covered);
  });
});

describe("error records", () => {
  it.each<[unknown, { code: string; message: string }]>([
    [{ code: "stale_version", message: "Read again." }, { code: "stale_version", message: "Read again." }],
    [{ code: "Stale", message: "x" }, { code: "operation_failed", message: "x" }],
    [{ code: `a${"b".repeat(64)}`, message: "x" }, { code: "operation_failed", message: "x" }],
    [{ code: "io_error", message: "m".repeat(600) }, { code: "io_error", message: "m".repeat(512) }],
    ["a bare string", { code: "operation_failed", message: "The Velmar operation failed." }],
  ])("answers %o as %o", (failure, expected) => {
    expect(errorRecord(failure)).toEqual(expected);
  });
});
