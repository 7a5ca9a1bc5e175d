// The toolbar's Socials button: what its dot says about the open document's
// post, and the popover it opens, which presses outside and Escape close
// while the composer's own dialogs above it leave it open.
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { SocialStatus } from "../../../src/model/documents/types";
import { SocialsButton, type SocialsButtonProps } from "../../../src/views/socials";
import { click, key, mount, pointer, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function Harness(props: Partial<SocialsButtonProps>) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <SocialsButton fileName="Plan.md" status={null} locked={false} panel={<p className="composer">composer</p>} {...props} open={open} onOpenChange={setOpen} />
      <button type="button" className="elsewhere">elsewhere</button>
      <div className="dialog-overlay">
        <button type="button" className="in-overlay">Post now</button>
      </div>
    </>
  );
}

const host = () => mounted!.host;
const button = () => host().querySelector<HTMLButtonElement>(".toolbar-socials-btn")!;
const popover = () => host().querySelector('[role="dialog"][aria-label="Socials"]');
const open = () => {
  click(button());
  expect(popover()).not.toBeNull();
};

describe("the Socials button", () => {
  it.each<[SocialStatus | null, boolean, string | null]>([
    [null, false, null],
    ["draft", false, null],
    ["scheduled", false, "Scheduled"],
    ["publishing", false, "Publishing"],
    ["published", false, "Published"],
    ["failed", false, "Failed"],
    ["partial", false, "Partly published"],
    ["cancelled", false, "Cancelled"],
    ["published", true, null],
  ])("a post %s (locked %s) shows the dot %s", (status, locked, label) => {
    mounted = mount(<Harness status={status} locked={locked} />);
    const dot = button().querySelector(".socials-status-dot");
    if (label === null) expect(dot).toBeNull();
    else {
      expect(dot?.className).toBe(`socials-status-dot socials-status--${status}`);
      expect(dot?.getAttribute("aria-label")).toBe(label);
      expect(button().title).toBe(`Socials · ${label}`);
    }
  });

  it("opens a non-modal Socials dialog with the file name, the status pill and the composer", () => {
    mounted = mount(<Harness status="scheduled" />);
    expect(button().getAttribute("aria-expanded")).toBe("false");
    open();
    expect(button().getAttribute("aria-expanded")).toBe("true");
    expect(popover()!.hasAttribute("aria-modal")).toBe(false);
    expect(popover()!.querySelector("h2")?.textContent).toBe("Socials");
    expect(popover()!.querySelector(".socials-popover-file")?.textContent).toBe("Plan.md");
    expect(popover()!.querySelector(".socials-popover-pill")?.textContent).toBe("Scheduled");
    expect(popover()!.querySelector(".composer")).not.toBeNull();
  });

  it.each<[string, SocialStatus | null, string | null, string | null]>([
    ["a file without a post starts as a draft", null, "Plan.md", "Draft"],
    ["without an open file there is no name or pill", null, null, null],
  ])("%s", (_case, status, fileName, pill) => {
    mounted = mount(<Harness status={status} fileName={fileName} />);
    open();
    expect(popover()!.querySelector(".socials-popover-file")?.textContent ?? null).toBe(fileName);
    expect(popover()!.querySelector(".socials-popover-pill")?.textContent ?? null).toBe(pill);
  });

  it("offers no composer for a locked document", () => {
    mounted = mount(<Harness locked fileName="Secret.mdlock" status="draft" />);
    open();
    expect(popover()!.querySelector(".composer")).toBeNull();
    expect(popover()!.querySelector(".socials-popover-body")?.textContent).toBe("Locked files can't be posted to Socials.");
  });

  it.each<[string, () => void]>([
    ["Close Socials", () => click(host().querySelector('[aria-label="Close Socials"]')!)],
    ["Escape inside the popover", () => key(host().querySelector(".composer")!, "Escape")],
    ["Escape elsewhere", () => key(host().querySelector(".elsewhere")!, "Escape")],
    ["a press outside", () => pointer(host().querySelector(".elsewhere")!, "pointerdown")],
    ["the button again", () => {
      pointer(button(), "pointerdown");
      click(button());
    }],
  ])("closes on %s", (_case, close) => {
    mounted = mount(<Harness />);
    open();
    close();
    expect(popover()).toBeNull();
    expect(button().getAttribute("aria-expanded")).toBe("false");
  });

  it("stays open for presses inside it and in a dialog overlay above it", () => {
    mounted = mount(<Harness />);
    open();
    pointer(host().querySelector(".composer")!, "pointerdown");
    pointer(host().querySelector(".in-overlay")!, "pointerdown");
    expect(popover()).not.toBeNull();
  });
});
