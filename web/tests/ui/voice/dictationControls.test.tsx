import { act, StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createVoiceCoordinator } from "../../../src/stores/voice";
import { DictationControls } from "../../../src/ui/voice";
import { FakeVoice } from "../../stores/voice/fakeVoice";
import { mount, type Mounted } from "../dom";

function buttons(host: HTMLElement): Record<string, HTMLButtonElement> {
  return Object.fromEntries([...host.querySelectorAll("button")].map((b) => [b.textContent ?? "", b]));
}

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

describe("dictation controls", () => {
  let voice: FakeVoice;
  let mounted: Mounted | null = null;
  const texts: string[] = [];
  const coordinator = createVoiceCoordinator({ target: new EventTarget(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as number) });

  beforeEach(() => {
    vi.useFakeTimers();
    voice = new FakeVoice();
    texts.length = 0;
  });
  afterEach(() => {
    mounted?.unmount();
    mounted = null;
    vi.useRealTimers();
  });

  const render = async (props: { ownerKey: string; replyText?: string }) => {
    const node = <DictationControls ownerKey={props.ownerKey} replyText={props.replyText} onText={(t) => texts.push(t)} client={voice} coordinator={coordinator} />;
    if (mounted) mounted.render(node);
    else mounted = mount(node);
    await flush();
    return mounted.host;
  };

  it("dictates into the draft: start, listen, finish", async () => {
    const host = await render({ ownerKey: "doc-1" });
    expect(buttons(host).Dictate!.disabled).toBe(false);
    expect(buttons(host).Dictate!.title).toBe("Dictate on this computer; review text before sending");
    act(() => buttons(host).Dictate!.click());
    await flush();
    expect(host.textContent).toContain("Waiting for microphone access…");
    act(() => voice.send("listening", "", { sequence: 1, ownerKey: "doc-1" }));
    act(() => voice.send("transcript", "buy milk", { sequence: 2, ownerKey: "doc-1" }));
    expect(host.textContent).toContain("On-device dictation");
    expect(host.querySelector(".dictation-transcript")?.textContent).toBe("buy milk");
    act(() => buttons(host)["Finish dictation"]!.click());
    await flush();
    expect(buttons(host)["Finishing…"]!.disabled).toBe(true);
    act(() => voice.send("final", "buy milk today", { sequence: 3, ownerKey: "doc-1" }));
    expect(texts).toEqual(["buy milk today"]);
    expect(buttons(host).Dictate).toBeDefined();
  });

  it("offers the words of a failed dictation and shows its error", async () => {
    const host = await render({ ownerKey: "doc-1" });
    act(() => buttons(host).Dictate!.click());
    await flush();
    act(() => voice.send("transcript", "half", { sequence: 1, ownerKey: "doc-1" }));
    act(() => voice.send("error", "Local dictation stopped.", { sequence: 2, ownerKey: "doc-1" }));
    expect(host.querySelector("[role=alert]")?.textContent).toBe("Local dictation stopped.");
    act(() => buttons(host)["Use captured text"]!.click());
    expect(texts).toEqual(["half"]);
    expect(buttons(host)["Use captured text"]).toBeUndefined();
  });

  it("reads a reply aloud and interrupts it, but not one over 64 KiB", async () => {
    let host = await render({ ownerKey: "doc-1", replyText: "The answer." });
    act(() => buttons(host)["Read aloud"]!.click());
    await flush();
    expect(voice.calls).toEqual(["speak doc-1 The answer."]);
    act(() => buttons(host)["Interrupt readback"]!.click());
    await flush();
    expect(voice.calls).toEqual(["speak doc-1 The answer.", "cancel 0"]);
    host = await render({ ownerKey: "doc-1", replyText: "é".repeat(35_000) });
    expect(buttons(host)["Read aloud"]!.disabled).toBe(true);
  });

  it("dictating during a read-back interrupts it and starts listening", async () => {
    const host = await render({ ownerKey: "doc-1", replyText: "The answer." });
    act(() => buttons(host)["Read aloud"]!.click());
    await flush();
    act(() => voice.send("speaking", "", { sequence: 1, ownerKey: "doc-1" }));
    expect(buttons(host).Dictate!.disabled).toBe(false);
    act(() => buttons(host).Dictate!.click());
    await flush();
    expect(voice.calls).toEqual(["speak doc-1 The answer.", "cancel 0", "start doc-1"]);
    expect(buttons(host)["Finish dictation"]).toBeDefined();
  });

  it("gives the voice up to another owner also under strict mode", async () => {
    mounted = mount(
      <StrictMode>
        <DictationControls ownerKey="doc-1" onText={(t) => texts.push(t)} client={voice} coordinator={coordinator} />
      </StrictMode>,
    );
    await flush();
    act(() => buttons(mounted!.host).Dictate!.click());
    await flush();
    expect(voice.calls).toEqual(["start doc-1"]);
    await act(async () => {
      await coordinator.claim("canvas");
    });
    expect(voice.calls).toEqual(["start doc-1", "cancel 0"]);
    expect(buttons(mounted.host).Dictate).toBeDefined();
  });

  it("cannot dictate without on-device recognition or a conversation", async () => {
    voice.statusAnswer = { ...voice.statusAnswer, onDevice: false };
    let host = await render({ ownerKey: "doc-1" });
    expect(buttons(host).Dictate!.disabled).toBe(true);
    expect(buttons(host).Dictate!.title).toBe("On-device recognition is unavailable for this computer's language; no audio is sent to a provider");
    voice.statusAnswer = { ...voice.statusAnswer, onDevice: true };
    mounted!.unmount();
    mounted = null;
    host = await render({ ownerKey: "" });
    expect(buttons(host).Dictate!.disabled).toBe(true);
  });

  it("switching conversations cancels the dictation and keeps its words from the new one", async () => {
    const host = await render({ ownerKey: "doc-1" });
    act(() => buttons(host).Dictate!.click());
    await flush();
    act(() => voice.send("transcript", "secret", { sequence: 1, ownerKey: "doc-1" }));
    await render({ ownerKey: "doc-2" });
    expect(voice.calls).toEqual(["start doc-1", "cancel 0"]);
    expect(host.textContent).not.toContain("secret");
    expect(buttons(host)["Use captured text"]).toBeUndefined();

    act(() => buttons(host).Dictate!.click());
    await flush();
    act(() => voice.send("transcript", "kept for doc two", { sequence: 1, ownerKey: "doc-2" }));
    act(() => voice.send("error", "Local dictation stopped.", { sequence: 2, ownerKey: "doc-2" }));
    expect(host.textContent).toContain("kept for doc two");
    await render({ ownerKey: "doc-3" });
    expect(host.textContent).not.toContain("kept for doc two");
  });
});
