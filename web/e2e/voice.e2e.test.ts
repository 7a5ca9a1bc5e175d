// Dictation and read-back from the page of the test app, which dictates
// from a sentence espeak-ng speaks into a WAV file instead of the
// microphone. There is no sound server: read-back's sound goes to a sink
// that keeps the pace of playback, so its words come as fast as they would
// be heard, however idle or busy the machine. Last, the AI chat's Dictate
// button fills the draft of a chat that has no message yet.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, clickText, makeAppHome, textOf, until, type AppHome } from "./app_session";
import { reloadPage } from "./layout_library";

const SENTENCE = "open the door and turn on the light";

interface VoiceEvent {
  sessionId: string;
  ownerKey: string;
  sequence: number;
  kind: string;
  text: string;
}

/** The test app's voice: dictation hears SENTENCE from a WAV file, read-back keeps pace without a sound server. */
function voiceEnv(home: AppHome): Record<string, string> {
  const wav = join(home.home, "sentence.wav");
  const grammar = join(home.home, "commands.gram");
  const spoken = spawnSync("espeak-ng", ["-v", "en-us", "-w", wav, SENTENCE]);
  if (spoken.status !== 0) throw new Error(`espeak-ng: ${spoken.stderr}`);
  writeFileSync(grammar, `#JSGF V1.0;\ngrammar commands;\npublic <command> = ${SENTENCE} | close the window | turn off the music;\n`);
  return {
    ...home.env,
    VELMAR_TEST_DICTATION_WAV: wav,
    VELMAR_TEST_DICTATION_GRAMMAR: grammar,
    VELMAR_TEST_READBACK_PACED: "1",
    LC_ALL: "en_US.UTF-8",
    PULSE_SERVER: "unix:/nonexistent/velmar-no-sound",
  };
}

/** Keeps every voice event the page receives in window.__voiceEvents. */
function recordVoiceEvents(session: AppSession): Promise<unknown> {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const I = window.__VELMAR_INTERNALS__;
     window.__voiceEvents = [];
     const handler = I.transformCallback((e) => window.__voiceEvents.push(e.payload));
     I.invoke("plugin:event|listen", { event: "voice-event", target: { kind: "Any" }, handler }).then(done, done);`,
  );
}

describe("voice from the page", () => {
  let home: AppHome;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    session = await AppSession.start(voiceEnv(home));
    // The page declaring itself ready ends any voice session, as every AI
    // stop does: sessions start only after that.
    await until(async () => ((await session.invoke("mcp_status")).ok as { ready?: boolean } | undefined)?.ready === true, "the page ready", 30000);
    await recordVoiceEvents(session);
  }, 90000);
  afterAll(async () => session?.quit());

  const eventsOf = async (sessionId: string): Promise<VoiceEvent[]> =>
    ((await session.execute("return window.__voiceEvents;")) as VoiceEvent[]).filter((e) => e.sessionId === sessionId);
  const ended = (events: VoiceEvent[]) => events.some((e) => ["final", "error", "spoken", "cancelled"].includes(e.kind));

  it("reports what this machine offers", async () => {
    const status = await session.invoke("voice_status");
    expect(status.ok).toMatchObject({ supported: true, onDevice: true, readback: true, locale: "en_US" });
  });

  it("dictates the sentence: numbered transcript events, then its final text", async () => {
    expect(await session.invoke("voice_start", { sessionId: "dictation-1", ownerKey: "doc-1" })).toEqual({ ok: null });
    const events = await until(async () => {
      const got = await eventsOf("dictation-1");
      return ended(got) ? got : null;
    }, "the final transcript", 30000);
    expect(events.map((e) => e.sequence)).toEqual(events.map((_, i) => i + 1));
    expect(events[0]!.kind).toBe("listening");
    expect(events.slice(1, -1).every((e) => e.kind === "transcript")).toBe(true);
    expect(events.at(-1)).toMatchObject({ kind: "final", text: SENTENCE, ownerKey: "doc-1" });
  }, 40000);

  it("cancels at once, and a second owner can start right after", async () => {
    expect(await session.invoke("voice_start", { sessionId: "dictation-2", ownerKey: "doc-1" })).toEqual({ ok: null });
    await until(async () => (await eventsOf("dictation-2")).some((e) => e.kind === "listening") || null, "listening");
    const busy = await session.invoke("voice_start", { sessionId: "canvas-1", ownerKey: "design-1" });
    expect(busy.err).toMatchObject({ code: "busy", operation: "Local voice" });
    expect(await session.invoke("voice_cancel", { sessionId: "dictation-2" })).toEqual({ ok: null });
    const cancelled = await eventsOf("dictation-2");
    expect(cancelled.at(-1)).toMatchObject({ kind: "cancelled", sequence: cancelled.length });
    // The next owner's whole dictation runs longer than anything the
    // cancelled one could still send: after it, nothing more has come.
    expect(await session.invoke("voice_start", { sessionId: "dictation-3", ownerKey: "doc-2" })).toEqual({ ok: null });
    await until(async () => ended(await eventsOf("dictation-3")) || null, "the next dictation's end", 30000);
    expect(await eventsOf("dictation-2")).toEqual(cancelled);
  }, 60000);

  it("reads a reply back word by word, and stops it", async () => {
    const text = "Here is the reply you asked for.";
    expect(await session.invoke("voice_speak", { sessionId: "read-1", ownerKey: "doc-1", text })).toEqual({ ok: null });
    const events = await until(async () => {
      const got = await eventsOf("read-1");
      return ended(got) ? got : null;
    }, "the end of the read-back");
    expect(events[0]!.kind).toBe("speaking");
    expect(events.at(-1)!.kind).toBe("spoken");
    const ranges = events.filter((e) => e.kind === "range").map((e) => e.text.split(":").map(Number) as [number, number]);
    for (const match of text.matchAll(/[A-Za-z]+/g))
      expect(ranges.some(([at, length]) => at <= match.index! && match.index! < at + length), match[0]).toBe(true);

    // Read at speaking pace, a reply near the size limit lasts about an hour:
    // it is still running when the stop arrives, however late, and stopped it
    // says no more than the few words heard meanwhile.
    expect(await session.invoke("voice_speak", { sessionId: "read-2", ownerKey: "doc-1", text: "A much longer reply. ".repeat(3000) })).toEqual({ ok: null });
    expect(await session.invoke("voice_stop", { sessionId: "read-2" })).toEqual({ ok: null });
    await until(async () => ended(await eventsOf("read-2")) || null, "the stopped read-back's end");
    expect((await eventsOf("read-2")).at(-1)!.kind).toBe("cancelled");
    expect((await session.invoke("voice_speak", { sessionId: "read-3", ownerKey: "doc-1", text: "   " })).err).toMatchObject({
      message: "Choose between 1 byte and 64 KiB of reply text to read aloud",
    });
  }, 40000);

  // Reloading ends the capture of the page that started it: the new page
  // can start at once, and hears nothing of the old session, even over a
  // whole dictation of its own, longer than the old one could still run.
  it("ends a dictation when the page reloads, and the reloaded page hears nothing of it", async () => {
    expect(await session.invoke("voice_start", { sessionId: "dictation-old", ownerKey: "doc-1" })).toEqual({ ok: null });
    await until(async () => (await eventsOf("dictation-old")).some((e) => e.kind === "listening") || null, "listening");
    await reloadPage(session);
    await until(async () => ((await session.invoke("mcp_status")).ok as { ready?: boolean } | undefined)?.ready === true, "the reloaded page ready", 30000);
    await recordVoiceEvents(session);
    expect(await session.invoke("voice_start", { sessionId: "dictation-new", ownerKey: "doc-1" })).toEqual({ ok: null });
    await until(async () => ended(await eventsOf("dictation-new")) || null, "the new page's dictation", 30000);
    expect((await eventsOf("dictation-new")).at(-1)).toMatchObject({ kind: "final", text: SENTENCE });
    expect(await eventsOf("dictation-old")).toEqual([]);
  }, 120000);
});

// The chat panel's Dictate button, pressed as the user does: in a chat that
// has no message yet the dictated words land in the unsent draft.
describe("dictating into the AI chat", () => {
  let session: AppSession | undefined;
  afterAll(async () => session?.quit());

  it("dictates into the draft before the first message, and again in a new chat", async () => {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const plan = join(library, "Plan.md");
    writeFileSync(plan, "# Plan\n\nShip it.\n");
    session = await AppSession.start(voiceEnv(home), [plan]);
    const app = session;
    await until(() => app.execute("const b = document.querySelector('.ai-chat-button'); b?.click(); return !!b;"), "the AI chat button", 45000);
    await until(async () => (await textOf(app, ".ai-chat-owner"))?.includes("Plan"), "the chat panel for Plan.md", 45000);

    const DICTATE = "//*[contains(@class, 'dictation-controls')]//button[normalize-space() = 'Dictate']";
    const draft = () => app.execute("return document.querySelector('.ai-chat-composer textarea[aria-label=\"Message\"]')?.value ?? null;");
    async function dictate(what: string): Promise<void> {
      const button = await until(async () => {
        const found = await app.command("POST", "/elements", { using: "xpath", value: DICTATE });
        const id = found.length ? (Object.values(found[0]) [0] as string) : null;
        return id && (await app.command("GET", `/element/${id}/enabled`)) === true ? id : null;
      }, `Dictate enabled ${what}`, 45000).catch(async (error) => {
        throw new Error(`${error.message}; the panel reads ${JSON.stringify(await textOf(app, ".ai-chat-panel"))}`);
      });
      await app.command("POST", `/element/${button}/click`, {});
      await until(async () => (await draft())?.includes(SENTENCE), `the dictated sentence in the draft ${what}`, 60000).catch(async (error) => {
        throw new Error(`${error.message}; the draft reads ${JSON.stringify(await draft())}, the voice events ${JSON.stringify(await app.execute("return window.__voiceEvents;"))}, the panel ${JSON.stringify(await textOf(app, ".ai-chat-panel"))}`);
      });
    }

    await recordVoiceEvents(app);
    await dictate("before any chat exists");
    await clickText(app, ".ai-chat-panel button", "New chat");
    await until(async () => (await draft()) === "", "the new chat's empty draft", 45000);
    await dictate("in the new chat");
    // The words are the new chat's draft, kept in its file.
    const chats = join(library, "Plan", "Conversations");
    await until(
      () => existsSync(chats) && readdirSync(chats).some((name) => name.endsWith(".md") && readFileSync(join(chats, name), "utf8").includes(SENTENCE)),
      "the new chat's file holding the dictated draft",
      45000,
    );
  }, 240_000);
});
