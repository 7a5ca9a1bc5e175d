// @vitest-environment node
import { describe, expect, it } from "vitest";
import { offeredEfforts } from "../../../src/views/aiChat";
import type { ProviderStatus } from "../../../src/stores/chatRuns";

const claude = (models: { id: string; efforts: string[] }[], streaming = true): ProviderStatus => ({
  provider: "anthropic",
  installed: true,
  capabilities: { streaming },
  models: models.map((m) => ({ ...m, label: m.id })),
});

describe("reasoning efforts offered", () => {
  const models = [
    { id: "a", efforts: ["low", "high"] },
    { id: "b", efforts: ["low", "medium", "high"] },
  ];
  it.each([
    ["the chosen model's own", claude(models), "a", ["auto", "low", "high"]],
    ["those every model supports when none is chosen", claude(models), "", ["auto", "low", "high"]],
    ["automatic alone without streaming", claude(models, false), "b", ["auto"]],
    ["automatic alone for a model not listed", claude(models), "custom", ["auto"]],
    ["automatic alone without a status", undefined, "", ["auto"]],
  ])("%s", (_, status, model, expected) => expect(offeredEfforts(status, model)).toEqual(expected));
});
