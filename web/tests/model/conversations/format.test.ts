// @vitest-environment node
import { describe, expect, it } from "vitest";

import {
  EDITED_OUTSIDE,
  HAND_EDITS,
  IDENTITY_CHANGED,
  INVALID_ID,
  MARKER_MALFORMED,
  TOO_LARGE,
  UNSUPPORTED_VERSION,
  parseConversation,
  serializeConversation,
  type Conversation,
} from "../../../src/model/conversations";

const ID = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
const AT = "2025-01-31T09:15:00.000Z";

function conversation(messages: Conversation["messages"] = []): Conversation {
  return { id: ID, title: "New chat", draft: "", archived: false, createdAt: AT, updatedAt: AT, messages };
}

const tricky = "a --> b <!-- c\n\n## user \u2014 x\n\n<!-- /velmar-message -->\n\n\u{1F600}";

describe("conversation file format", () => {
  it("writes the fixed frame and reads every text back exactly", () => {
    const text = serializeConversation(
      conversation([
        { id: "m1", role: "user", createdAt: AT, status: "completed", content: tricky, custom: { kept: true } },
        { id: "m2", role: "assistant", createdAt: AT, status: "pending", provider: "openai", model: "x", effort: "high", content: "" },
      ]),
    );
    expect(text.startsWith(`---\nvelmarConversation: {version: 1, id: ${ID}}\n---\n# Conversation\n\n<!-- velmar-conversation/v1 {"id":"${ID}","title":"New chat","createdAt"`)).toBe(true);
    expect(text).toContain(`## user \u2014 ${AT}\n\n<!-- velmar-message/v1 {"id":"m1","role":"user","createdAt":"${AT}","status":"completed","custom":{"kept":true},"length":${tricky.length}} -->\n`);
    expect(text.endsWith(`"length":0} -->\n\n<!-- /velmar-message -->\n\n`)).toBe(true);
    const parsed = parseConversation(text);
    expect(parsed.readonly).toBe(false);
    if (parsed.readonly) return;
    expect(parsed.conversation.messages[0]!.content).toBe(tricky);
    expect(parsed.conversation.messages[0]!.custom).toEqual({ kept: true });
    expect(serializeConversation(parsed.conversation, text)).toBe(text);
  });

  it("escapes angle brackets so a record never closes its comment", () => {
    const text = serializeConversation({ ...conversation(), title: "<b> -->" });
    expect(text).toContain('"title":"\\u003cb\\u003e --\\u003e"');
    expect(parseConversation(text)).toMatchObject({ readonly: false, conversation: { title: "<b> -->" } });
  });

  it("keeps an existing front matter byte for byte, and its identity", () => {
    const first = serializeConversation(conversation());
    const existing = first.replace("---\n#", "extra: 'kept'   \n---\n#");
    const rewritten = serializeConversation({ ...conversation(), title: "Named" }, existing);
    expect(rewritten.startsWith(`---\nvelmarConversation: {version: 1, id: ${ID}}\nextra: 'kept'   \n---\n`)).toBe(true);
    const other = { ...conversation(), id: "9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f" };
    expect(() => serializeConversation(other, existing)).toThrow(IDENTITY_CHANGED);
    expect(() => serializeConversation({ ...conversation(), id: ID.toUpperCase() })).toThrow(INVALID_ID);
  });

  const good = serializeConversation(conversation([{ id: "m1", role: "user", createdAt: AT, content: "hello" }]));
  it.each([
    ["too large", good + "x".repeat(4_194_304), TOO_LARGE],
    ["no front matter", good.slice(good.indexOf("# Conversation")), MARKER_MALFORMED],
    ["marker without an id", good.replace(`, id: ${ID}`, ""), MARKER_MALFORMED],
    ["marker of a newer version", good.replace("version: 1", "version: 2"), UNSUPPORTED_VERSION],
    ["blank line before the header", good.replace("---\n# Conversation", "---\n\n# Conversation"), EDITED_OUTSIDE],
    ["heading edited by hand", good.replace("## user \u2014", "## user -"), HAND_EDITS],
    ["length off by one", good.replace('"length":5', '"length":4'), HAND_EDITS],
    ["content key", good.replace('"length":5', '"content":null,"length":5'), HAND_EDITS],
    ["messages in the record", good.replace('"archived":false', '"archived":false,"messages":[]'), HAND_EDITS],
    ["another id in the record", good.replace(`{"id":"${ID}"`, '{"id":"9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f"'), HAND_EDITS],
    ["trailing line feed", good + "\n", HAND_EDITS],
    ["unknown effort", good.replace('"role":"user"', '"role":"user","effort":"extreme"'), HAND_EDITS],
    ["five images", good.replace('"role":"user"', `"role":"user","images":${JSON.stringify(Array(5).fill({ id: ID, name: "a" }))}`), HAND_EDITS],
  ])("opens read-only: %s", (_why, text, error) => {
    expect(parseConversation(text)).toEqual({ readonly: true, error });
    expect(() => serializeConversation(conversation(), text)).toThrow(error);
  });
});
