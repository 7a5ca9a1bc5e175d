// @vitest-environment node
// The tools load with the first call the serving loop hands on: the loop tells
// the core it is ready without them, and a call that comes while they load is
// claimed, waits and is answered, never dropped.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { toolsOnFirstCall } from "../../../src/app/automation/serving";
import { AutomationRequestServer } from "../../../src/app/automation/requestServer";
import { ApprovalStore, SessionTrustStore, type ToolExecutor } from "../../../src/stores/automation";
import { FakeBridgePort } from "./fakeBridgePort";

const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

/** A load the test finishes: `loads` counts the times it was begun. */
function controlledLoad() {
  const load = { loads: 0, finish: (_: ToolExecutor) => undefined as void, fail: (_: Error) => undefined as void };
  const begin = () => {
    load.loads += 1;
    return new Promise<ToolExecutor>((resolve, reject) => {
      load.finish = resolve;
      load.fail = reject;
    });
  };
  return { load, begin };
}

const tools: ToolExecutor = { execute: async (tool, args) => ({ ran: tool, args }) };
const readDocument = (id: string) => ({ id, tool: "velmar_read_document", arguments: { path: "/w/Plan.md" }, epoch: 1, expiresAt: Date.now() + 60_000 });

let port: FakeBridgePort;
let server: AutomationRequestServer;
let control: ReturnType<typeof controlledLoad>;

beforeEach(async () => {
  port = new FakeBridgePort();
  port.statusValue = { enabled: true, ready: false, epoch: 1 };
  control = controlledLoad();
  const trust = new SessionTrustStore();
  server = new AutomationRequestServer({
    port, approvals: new ApprovalStore(trust), trust, isChatActive: () => true, workspaceKey: () => "/w",
    executor: toolsOnFirstCall(control.begin), log: () => undefined,
  });
  await server.start();
});
afterEach(async () => {
  await server.stop();
});

describe("the automation tools, loaded with the first call", () => {
  it("are not loaded for the loop to tell the core it is ready", () => {
    expect(port.readyCalls).toEqual([true]);
    expect(control.load.loads).toBe(0);
  });

  it("answer every call that came while they loaded, from one load", async () => {
    port.emitRequest(readDocument("r1"));
    port.emitRequest(readDocument("r2"));
    await settle();
    expect([...port.claimed]).toEqual(["r1", "r2"]);
    expect(port.answers).toEqual([]);
    expect(server.inProgressCount).toBe(2);

    control.load.finish(tools);
    await settle();
    expect(port.answers.map(({ id, answer }) => [id, answer.result])).toEqual([
      ["r1", { ran: "velmar_read_document", args: { path: "/w/Plan.md" } }],
      ["r2", { ran: "velmar_read_document", args: { path: "/w/Plan.md" } }],
    ]);
    port.emitRequest(readDocument("r3"));
    await settle();
    expect(port.answers.map(({ id }) => id)).toEqual(["r1", "r2", "r3"]);
    expect(control.load.loads).toBe(1);
  });

  it("answer a call with an error when their load fails, and load again for the next one", async () => {
    port.emitRequest(readDocument("r1"));
    await settle();
    control.load.fail(new Error("the chunk could not be fetched"));
    await settle();
    expect(port.answers).toHaveLength(1);
    expect(port.answers[0]!.answer.error).toBeDefined();

    port.emitRequest(readDocument("r2"));
    await settle();
    expect(control.load.loads).toBe(2);
    control.load.finish(tools);
    await settle();
    expect(port.answers.map(({ id, answer }) => [id, answer.result !== undefined])).toEqual([["r1", false], ["r2", true]]);
  });
});
