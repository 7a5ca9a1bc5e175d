import { afterEach, describe, expect, it, vi } from "vitest";
import { RingingStack } from "../../../src/views/alarms";
import { fire, mount, pointer, type Mounted } from "../../ui/dom";

const NOW = new Date(2026, 2, 13, 10, 0).getTime();

describe("ringing alarms", () => {
  let mounted: Mounted | null = null;
  afterEach(() => {
    mounted?.unmount();
    mounted = null;
  });

  function show() {
    const calls = { open: vi.fn(), off: vi.fn(), snooze: vi.fn(), dismiss: vi.fn() };
    mounted = mount(
      <RingingStack
        fired={[
          { path: "/n/Old plan.md", firedAt: NOW - 20 * 60_000, sound: "chime" },
          { path: "/n/Call.markdown", firedAt: NOW - 60_000, sound: "bell" },
        ]}
        now={() => NOW}
        onOpen={calls.open}
        onTurnOff={calls.off}
        onSnooze={calls.snooze}
        onDismiss={calls.dismiss}
      />,
    );
    return { host: mounted.host, calls };
  }

  it("shows each alarm oldest first with when it went off, and acts on the one chosen", () => {
    const { host, calls } = show();
    const cards = [...host.querySelectorAll(".ringing-alarm")];
    expect(cards.map((card) => card.querySelector(".ringing-alarm-name")?.textContent)).toEqual(["Old plan", "Call"]);
    expect(cards[0]!.querySelector(".ringing-alarm-when")?.textContent).toMatch(/^Went off at /);
    expect(cards[1]!.querySelector(".ringing-alarm-when")?.textContent).toBe("Ringing");
    (cards[1]!.querySelector('[title="Snooze 15 min"]') as HTMLButtonElement).click();
    expect(calls.snooze).toHaveBeenCalledWith("/n/Call.markdown", 15 * 60_000);
    (cards[0]!.querySelector('[title="Turn alarm off"]') as HTMLButtonElement).click();
    expect(calls.off).toHaveBeenCalledWith("/n/Old plan.md");
    (cards[0]!.querySelector('[title="Open the file and turn the alarm off"]') as HTMLButtonElement).click();
    expect(calls.open).toHaveBeenCalledWith("/n/Old plan.md");
    expect(calls.dismiss).not.toHaveBeenCalled();
    expect(document.documentElement.style.getPropertyValue("--file-alarm-offset")).toMatch(/px$/);
  });

  it("hides them all on Escape or a press outside", () => {
    const { calls } = show();
    fire(document, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    pointer(document.body, "pointerdown");
    expect(calls.dismiss).toHaveBeenCalledTimes(2);
  });
});
