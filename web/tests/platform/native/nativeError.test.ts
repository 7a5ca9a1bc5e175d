// @vitest-environment node
import { describe, expect, it } from "vitest";
import { asNativeError, NativeClientError } from "../../../src/platform/native";

describe("asNativeError", () => {
  it.each([
    ["a structured error keeps its code and fields", { code: "revision_conflict", message: "changed", path: "/a.md", currentRevision: "r2" }, undefined,
      { code: "revision_conflict", message: "changed", path: "/a.md", currentRevision: "r2" }],
    ["not_found becomes missing with its default text", { code: "not_found" }, "read", { code: "missing", message: "The path does not exist." }],
    ["invalid_argument becomes invalid_path", { code: "invalid_argument", message: "bad" }, undefined, { code: "invalid_path", message: "bad" }],
    ["busy becomes io_error and keeps the native operation", { code: "busy", operation: "save" }, "write",
      { code: "io_error", message: "The native operation failed.", operation: "save" }],
    ["an unknown native code passes unchanged", { code: "quota", message: "full" }, undefined, { code: "quota", message: "full" }],
    ["fields of the wrong type are left out", { code: "cloud_rate_limited", retryAfter: "5", path: 3 }, undefined,
      { code: "cloud_rate_limited", message: "Velmar Cloud is receiving too many requests. Try again shortly." }],
    ["a number retryAfter is kept", { code: "cloud_rate_limited", retryAfter: 5 }, undefined, { code: "cloud_rate_limited", retryAfter: 5 }],
    ["os error 2 in a text is missing", "No such entry (os error 2)", "read", { code: "missing", message: "No such entry (os error 2)", operation: "read" }],
    ["ENOENT in an Error is missing", new Error("ENOENT: open"), undefined, { code: "missing", message: "ENOENT: open" }],
    ["permission denied", "Permission denied", "write", { code: "access_denied", operation: "write" }],
    ["already exists", "File Already Exists", undefined, { code: "already_exists" }],
    ["anything else is unknown", "boom", undefined, { code: "unknown", message: "boom" }],
    ["a command the core has not built is told in the user's words", { code: "unsupported", message: "narration_status is not available in this build" }, undefined,
      { code: "unsupported", message: "This isn't supported on this computer." }],
    ["an unsupported text of the user's kind is kept", { code: "unsupported", message: "Calendars need the desktop's data server." }, undefined,
      { code: "unsupported", message: "Calendars need the desktop's data server." }],
  ])("%s", (_, input, operation, expected) => {
    const mapped = asNativeError(input, operation);
    expect(mapped).toBeInstanceOf(NativeClientError);
    expect(mapped).toMatchObject(expected);
    if (!("operation" in expected)) expect(mapped.operation).toBeUndefined();
  });

  it("returns an already mapped error as it is", () => {
    const mapped = asNativeError({ code: "locked" });
    expect(asNativeError(mapped, "read")).toBe(mapped);
    expect(mapped.message).toBe("This file is locked. Enter your PIN to unlock it.");
  });
});
