import { describe, expect, it } from "vitest";
import { accountLabel, needsReconnect, type ZernioAccount } from "../../../src/model/socials/accounts";

describe("account labels", () => {
  it.each([
    ["a user name", { username: "velmar", displayName: "Velmar HQ" }, "@velmar"],
    ["a user name that has its at sign", { username: "@velmar" }, "@velmar"],
    ["a display name", { displayName: "Velmar HQ", name: "velmar-page" }, "Velmar HQ"],
    ["a name", { name: "velmar-page" }, "velmar-page"],
    ["only an id", {}, "abc123"],
  ])("%s", (_, fields, label) => {
    expect(accountLabel({ _id: "acc-abc123", platform: "facebook", ...fields })).toBe(label);
  });

  it.each([
    [{}, false],
    [{ isActive: true, needsReconnection: false }, false],
    [{ isActive: false }, true],
    [{ needsReconnection: true }, true],
  ] as [Partial<ZernioAccount>, boolean][])("reconnect for %j: %s", (fields, wanted) => {
    expect(needsReconnect({ _id: "a", platform: "x" as never, ...fields })).toBe(wanted);
  });
});
