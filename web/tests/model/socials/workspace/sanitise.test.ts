// @vitest-environment node
import { describe, expect, it } from "vitest";
import { sanitiseServiceText, sanitiseStatus } from "../../../../src/model/socials/workspace/sanitise";

const KEY = "sk_" + "a1b2c3d4".repeat(8);

describe("service texts in the workspace", () => {
  it.each([
    ["a bearer token", "Request failed: Bearer abc.DEF-123_xyz was refused", "Request failed: Bearer [redacted] was refused"],
    ["an authorization header keeps only its scheme", "authorization: Bearer abc123", "authorization: Bearer [redacted]"],
    ["a key shaped like the service's", `Invalid key ${KEY}.`, "Invalid key [redacted]."],
    ["name=value and quoted name: value", 'api_key=hunter2 and "client_secret": "s3cr3t", token:\'t0k\'', 'api_key=[redacted] and "client_secret": [redacted], token:[redacted]'],
    ["secret parameters and signatures in an address", "GET https://cdn.example.com/a.png?X-Amz-Signature=deadbeef&size=2&access_token=zzz#f", "GET https://cdn.example.com/a.png?X-Amz-Signature=[redacted]&size=2&access_token=[redacted]#f"],
    ["control characters and runs of white space", "line one\n\tline\u0007two   end ", "line one line two end"],
    ["ordinary words about tokens stay", "The token expired.", "The token expired."],
  ])("%s", (_, text, shown) => {
    expect(sanitiseServiceText(text)).toBe(shown);
  });

  it("cuts long texts to 280 characters and statuses to 80, ending in an ellipsis", () => {
    const cut = sanitiseServiceText("é".repeat(300));
    expect([...cut]).toHaveLength(280);
    expect(cut.endsWith("é…")).toBe(true);
    expect([...sanitiseStatus("x".repeat(81))]).toHaveLength(80);
    expect(sanitiseStatus("x".repeat(80))).toBe("x".repeat(80));
  });
});
