// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { offeredUpdate, UpdateStatusStore, type UpdatePort, type UpdateStatus } from "../../../src/stores/updates";

const status = (patch: Partial<UpdateStatus> = {}): UpdateStatus => ({
  current: "0.3.1",
  configured: true,
  available: null,
  installed: false,
  checkedAt: null,
  error: null,
  ...patch,
});
const offer = { version: "0.4.0", notes: "n", date: null };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function fakePort(patch: Partial<UpdatePort> = {}) {
  let emit: (payload: unknown) => void = () => undefined;
  const port: UpdatePort = {
    status: vi.fn(async () => status()),
    check: vi.fn(async () => status({ checkedAt: 1 })),
    install: vi.fn(async () => null),
    listen: vi.fn(async (handler) => {
      emit = handler;
      return () => undefined;
    }),
    requestClose: vi.fn(async () => undefined),
    ...patch,
  };
  return { port, emit: (payload: unknown) => emit(payload) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the update status store", () => {
  it("listens before it asks; an announcement that came first wins over the answer", async () => {
    const answer = deferred<unknown>();
    const { port, emit } = fakePort({ status: () => answer.promise });
    const store = new UpdateStatusStore(port);
    store.start();
    await settle();
    emit(status({ available: offer }));
    answer.resolve(status());
    await settle();
    expect(store.state.status?.available).toEqual(offer);
  });

  it("runs one check for two started quickly", async () => {
    const reply = deferred<unknown>();
    const { port } = fakePort({ check: vi.fn(() => reply.promise) });
    const store = new UpdateStatusStore(port);
    const first = store.check();
    const second = store.check();
    expect(store.state.busy).toBe("check");
    reply.resolve(status({ checkedAt: 5 }));
    await Promise.all([first, second]);
    expect(port.check).toHaveBeenCalledTimes(1);
    expect(store.state).toMatchObject({ busy: null, error: null, status: { checkedAt: 5 } });
  });

  it.each([
    ["a message of its own", "the server answered 404 Not Found", "the server answered 404 Not Found"],
    ["no message", "", "Velmar couldn't check for updates."],
  ])("a failed check with %s", async (_, failure, shown) => {
    const { port } = fakePort({ check: vi.fn(async () => Promise.reject(failure)) });
    const store = new UpdateStatusStore(port);
    await store.check();
    expect(store.state).toMatchObject({ busy: null, error: shown });
  });

  it.each([
    ["a record without its installed flag", { current: "0.3.1", configured: true, available: null, checkedAt: 1, error: null }],
    ["an offer without notes", status({ available: { version: "0.4.0", date: null } as never })],
    ["a check time that is not whole seconds", status({ checkedAt: 1.5 })],
    ["no record at all", null],
  ])("a check answered with %s fails and keeps the status it had", async (_, answer) => {
    const { port } = fakePort({ check: vi.fn(async () => answer) });
    const store = new UpdateStatusStore(port);
    store.start();
    await settle();
    await store.check();
    expect(store.state).toMatchObject({ busy: null, error: "Velmar couldn't check for updates.", status: status() });
  });

  it("an install marks the status installed and asks the window to close (the close guard writes first)", async () => {
    const { port } = fakePort();
    const store = new UpdateStatusStore(port);
    store.start();
    await settle();
    await store.install("0.4.0");
    expect(port.install).toHaveBeenCalledWith("0.4.0");
    expect(store.state.status?.installed).toBe(true);
    expect(port.requestClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["its message", "The update changed since you looked. Check again.", "The update changed since you looked. Check again."],
    ["no message", "  ", "The update wasn't installed."],
  ])("a failed install shows %s and keeps the window", async (_, failure, shown) => {
    const { port } = fakePort({ install: vi.fn(async () => Promise.reject(failure)) });
    const store = new UpdateStatusStore(port);
    await store.install("0.4.0");
    expect(store.state).toMatchObject({ busy: null, error: shown });
    expect(port.requestClose).not.toHaveBeenCalled();
  });

  it.each([
    [status({ available: offer }), offer],
    [status({ available: offer, installed: true }), null],
    [status(), null],
    [null, null],
  ])("offers the pill for %j", (given, offered) => {
    expect(offeredUpdate(given)).toEqual(offered);
  });
});
