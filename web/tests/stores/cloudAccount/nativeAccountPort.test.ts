import { describe, expect, it } from "vitest";
import { NativeClientError } from "../../../src/platform/native";
import { namedAccountCall } from "../../../src/stores/cloudAccount/nativeAccountPort";

describe("account command failures", () => {
  it.each([
    ["a native error record", { code: "unavailable", message: "Try again later.", retryAfter: 3 }, "unavailable", 3],
    ["a native error without retry", { code: "cloud_unauthenticated", message: "Sign in again." }, "cloud_unauthenticated", undefined],
    ["a plain text", "socket closed", "unknown", undefined],
  ])("wrap %s as a cloud client error named by the operation", async (_, thrown, code, retryAfter) => {
    const failure = await namedAccountCall("Sign out", () => Promise.reject(thrown)).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(NativeClientError);
    expect(failure).toMatchObject({ operation: "Sign out", code });
    expect((failure as NativeClientError).retryAfter).toBe(retryAfter);
  });

  it("pass an answer through unchanged", async () => {
    await expect(namedAccountCall("Inspect account", () => Promise.resolve({ phase: "unavailable" }))).resolves.toEqual({
      phase: "unavailable",
    });
  });
});
