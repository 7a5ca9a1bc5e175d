// Skool's refusals in the user's words, from every shape of reply it sends.
import { describe, expect, it } from "vitest";
import { skoolApiError } from "../../../src/platform/native/skoolApiError";

describe("Skool refusals", () => {
  it.each([
    ["a text body, trimmed", 400, "  Too many posts today \n", "Too many posts today"],
    ["error before message", 400, { message: "second", error: "first" }, "first"],
    ["a blank error gives way to detail", 403, { error: "  ", detail: "Not a member" }, "Not a member"],
    ["reason last", 409, { reason: "Duplicate post" }, "Duplicate post"],
    ["a field with two texts", 500, { errors: { title: ["is too long", "is required"] } }, "title: is too long, is required"],
    ["two fields", 400, { errors: { title: "missing", labels: ["unknown"] } }, "title: missing; labels: unknown"],
    ["an empty errors object falls to the JSON", 400, { errors: {}, code: 7 }, '{"errors":{},"code":7}'],
    ["a long body cut to 400", 400, { note: "x".repeat(500) }, `{"note":"${"x".repeat(391)}`],
    ["a 422 with an empty object", 422, {}, "Skool rejected the post. If this community requires a category, pick one and try again."],
    ["a 422 with a blank text", 422, "   ", "Skool rejected the post. If this community requires a category, pick one and try again."],
    ["another status without words", 502, null, "Skool returned HTTP 502"],
  ])("reads %s", (_, status, body, message) => {
    const error = skoolApiError(status, body);
    expect(error).toMatchObject({ name: "SkoolApiError", status, message });
  });
});
