// @vitest-environment node
import { describe, expect, it } from "vitest";
import { SIDE_PANEL_DEFAULTS, sidePanelSettingsFrom } from "../../../src/views/sidePanel";

describe("side panel settings from the saved state", () => {
  it("takes the defaults of a fresh state", () => {
    expect(sidePanelSettingsFrom({})).toEqual(SIDE_PANEL_DEFAULTS);
    expect(SIDE_PANEL_DEFAULTS).toMatchObject({ noteTimestamps: "off", taskTimestamps: "off", resourceTimestamps: "always", rightTabOrder: ["notes", "tasks", "resources", "socials"] });
  });

  it("keeps good values and replaces values of the wrong shape", () => {
    const read = sidePanelSettingsFrom({
      rightPanelTabbed: true,
      rightPanelOneColumn: "sometimes",
      taskOrder: "newest",
      rightTabOrder: ["tasks", 7, "notes", "socials", "other"],
      oneColumnFiles: ["/a.md", null],
      hideCompleted: "yes",
      resourceTimestamps: "hover",
    });
    expect(read).toMatchObject({
      rightPanelTabbed: true,
      rightPanelOneColumn: "off",
      taskOrder: "newest",
      rightTabOrder: ["tasks", "notes", "socials"],
      oneColumnFiles: ["/a.md"],
      hideCompleted: false,
      resourceTimestamps: "hover",
    });
  });
});
