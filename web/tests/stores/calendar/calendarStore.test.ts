// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CalendarStore, eventsByDate, fetchRanges, type CalendarEvent, type CalendarQuery } from "../../../src/stores/calendar";

const event = (id: string, startDate: string, endDate: string, over: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id, title: id, startDate, endDate, isAllDay: false, calendarId: "cal", calendarColor: "#ff0000", ...over,
});

describe("events by date", () => {
  it.each([
    ["an all-day event of two days (end exclusive)", event("a", "2026-03-02T00:00:00Z", "2026-03-04T00:00:00Z", { isAllDay: true }), "UTC", ["2026-03-02", "2026-03-03"]],
    ["a timed event over midnight in the calendar's zone", event("t", "2026-03-02T22:00:00Z", "2026-03-03T00:30:00Z"), "Europe/Berlin", ["2026-03-02", "2026-03-03"]],
    ["a timed event ending at midnight", event("m", "2026-03-02T22:00:00Z", "2026-03-03T00:00:00Z"), "UTC", ["2026-03-02"]],
    ["across the spring change of clocks", event("d", "2026-03-28T23:00:00Z", "2026-03-30T22:00:00Z", { isAllDay: true }), "Europe/Berlin", ["2026-03-29", "2026-03-30"]],
  ])("lists %s on each of its days", (_, item, zone, days) => {
    expect(Object.keys(eventsByDate([item], zone)).sort()).toEqual(days);
  });

  it("lists all-day events first, then by start", () => {
    const list = eventsByDate([
      event("late", "2026-03-02T15:00:00Z", "2026-03-02T16:00:00Z"),
      event("early", "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z"),
      event("whole", "2026-03-02T00:00:00Z", "2026-03-03T00:00:00Z", { isAllDay: true }),
    ], "UTC")["2026-03-02"]!;
    expect(list.map((e) => e.id)).toEqual(["whole", "early", "late"]);
  });
});

describe("fetch ranges", () => {
  it.each([
    ["this week with today early in it", { anchor: "2026-03-02", view: "week", currentWeekStart: "2026-03-02", today: "2026-03-03" }, [{ from: "2026-03-02", to: "2026-03-09" }]],
    ["this week with today at its end: the Today range runs four days on", { anchor: "2026-03-02", view: "week", currentWeekStart: "2026-03-02", today: "2026-03-08" }, [{ from: "2026-03-02", to: "2026-03-09" }, { from: "2026-03-02", to: "2026-03-12" }]],
    ["two weeks ahead", { anchor: "2026-03-16", view: "twoWeeks", currentWeekStart: "2026-03-02", today: "2026-03-03" }, [{ from: "2026-03-16", to: "2026-03-30" }, { from: "2026-03-02", to: "2026-03-09" }]],
  ] as const)("%s", (_, window, ranges) => {
    expect(fetchRanges(window)).toEqual(ranges);
  });
});

/** A core whose answers the test gives one by one. */
function fakeCore() {
  const calls: { command: string; args?: Record<string, unknown>; resolve(value: unknown): void; reject(error: unknown): void }[] = [];
  const invoke = vi.fn((command: string, args?: Record<string, unknown>) => new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })));
  const next = async (command: string) => {
    await vi.waitFor(() => expect(calls.some((c) => c.command === command)).toBe(true));
    const index = calls.findIndex((c) => c.command === command);
    return calls.splice(index, 1)[0]!;
  };
  return { calls, invoke, next };
}

const QUERY: CalendarQuery = { enabled: true, calendarIds: ["cal"], timezone: "Europe/Berlin", ranges: [{ from: "2026-03-02", to: "2026-03-09" }] };

describe("the calendar store", () => {
  let core: ReturnType<typeof fakeCore>;
  let selected: string[];
  let store: CalendarStore;
  const shown = () => store.state.get().events.map((e) => `${e.id}@${e.startDate}`);

  beforeEach(async () => {
    vi.useFakeTimers();
    core = fakeCore();
    selected = [];
    store = new CalendarStore({ invoke: core.invoke, selectedCalendarIds: () => selected, selectCalendars: (ids) => (selected = ids), timezone: () => "Europe/Berlin", log: () => undefined });
    const started = store.start();
    (await core.next("check_calendar_authorization")).resolve("authorized");
    (await core.next("fetch_calendars")).resolve([{ id: "cal", title: "Work", color: "#f00", allowsModifications: true }, { id: "other", title: "Home", color: "#0f0", allowsModifications: false }]);
    await started;
  });
  afterEach(() => {
    store.stop();
    vi.useRealTimers();
  });

  it("selects every calendar when none was selected, and fetches once 300 ms after a burst of changes", async () => {
    expect(selected).toEqual(["cal", "other"]);
    store.setQuery({ ...QUERY, ranges: [{ from: "2026-02-23", to: "2026-03-02" }] });
    await vi.advanceTimersByTimeAsync(200);
    store.setQuery(QUERY);
    await vi.advanceTimersByTimeAsync(299);
    expect(core.calls.filter((c) => c.command === "fetch_events")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    const fetch = await core.next("fetch_events");
    // Midnight in Berlin, in the form the core checks.
    expect(fetch.args).toEqual({ calendarIds: ["cal"], startDate: "2026-03-01T23:00:00Z", endDate: "2026-03-08T23:00:00Z", timezone: "Europe/Berlin" });
    fetch.resolve([event("e", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z"), event("e", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z")]);
    await vi.waitFor(() => expect(shown()).toEqual(["e@2026-03-03T09:00:00Z"]));
  });

  it("keeps a new event over fetches that started before it was made, until a later fetch answers", async () => {
    store.setQuery(QUERY);
    await vi.advanceTimersByTimeAsync(300);
    const before = await core.next("fetch_events");
    const creating = store.create({ title: "Review", startDate: "2026-03-04T13:00:00Z", endDate: "2026-03-04T14:00:00Z", isAllDay: false, calendarId: "cal" });
    expect(shown()).toEqual(["local-1@2026-03-04T13:00:00Z"]);
    const create = await core.next("create_calendar_event");
    expect(create.args).toMatchObject({ title: "Review", startDate: "2026-03-04T13:00:00Z", endDate: "2026-03-04T14:00:00Z", isAllDay: false, calendarId: "cal", timezone: "Europe/Berlin" });
    create.resolve("cal//uid-1");
    await creating;
    before.resolve([]);
    await vi.waitFor(() => expect(shown()).toEqual(["cal//uid-1@2026-03-04T13:00:00Z"]));

    store.setQuery({ ...QUERY, calendarIds: ["cal", "other"] });
    await vi.advanceTimersByTimeAsync(300);
    (await core.next("fetch_events")).resolve([event("cal//uid-1", "2026-03-04T13:00:00Z", "2026-03-04T14:00:00Z")]);
    await vi.waitFor(() => expect(store.state.get().events).toHaveLength(1));
  });

  it("sends all-day days as dates and shows them as the zone's midnights", async () => {
    const creating = store.create({ title: "Trip", startDate: "2026-03-04", endDate: "2026-03-05", isAllDay: true, calendarId: "cal" });
    expect(store.state.get().events[0]).toMatchObject({ startDate: "2026-03-03T23:00:00Z", endDate: "2026-03-05T23:00:00Z", isAllDay: true });
    const create = await core.next("create_calendar_event");
    expect(create.args).toMatchObject({ startDate: "2026-03-04", endDate: "2026-03-05", isAllDay: true });
    create.resolve("id");
    await creating;
  });

  it("takes a failed change back, fetches again and passes the error on", async () => {
    store.setQuery(QUERY);
    await vi.advanceTimersByTimeAsync(300);
    (await core.next("fetch_events")).resolve([event("e", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z")]);
    await vi.waitFor(() => expect(shown()).toHaveLength(1));
    const moving = store.update("e", { title: "e", startDate: "2026-03-03T12:00:00Z", endDate: "2026-03-03T13:00:00Z", isAllDay: false });
    expect(shown()).toEqual(["e@2026-03-03T12:00:00Z"]);
    (await core.next("update_calendar_event")).reject(new Error("read-only"));
    await vi.waitFor(() => expect(shown()).toEqual(["e@2026-03-03T09:00:00Z"]));
    (await core.next("fetch_events")).resolve([event("e", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z")]);
    await expect(moving).rejects.toThrow("read-only");
  });

  it("refuses an event without a calendar and clears the events when no calendar is selected", async () => {
    await expect(store.create({ title: "x", startDate: "2026-03-04", endDate: "2026-03-04", isAllDay: true, calendarId: "" })).rejects.toThrow(
      "Choose a writable calendar before creating an event.",
    );
    store.setQuery({ ...QUERY, calendarIds: [] });
    await vi.advanceTimersByTimeAsync(400);
    expect(core.calls.filter((c) => c.command === "fetch_events")).toHaveLength(0);
    expect(store.state.get().events).toEqual([]);
  });
});

describe("asking for calendar access", () => {
  it.each([
    ["not decided, then allowed", ["notDetermined", "authorized"], true, true],
    ["restricted without a data server", ["restricted"], false, false],
    ["refused earlier", ["denied"], false, false],
  ])("%s", async (_, statuses, asks, granted) => {
    const queue = [...statuses];
    const invoke = vi.fn(async (command: string) => {
      if (command === "check_calendar_authorization") return queue.length > 1 ? queue.shift() : queue[0];
      if (command === "fetch_calendars") return [];
      return true;
    });
    const store = new CalendarStore({ invoke, selectedCalendarIds: () => [], selectCalendars: () => undefined, timezone: () => "UTC", log: () => undefined });
    expect(await store.requestAccess()).toBe(granted);
    expect(invoke.mock.calls.some(([command]) => command === "request_calendar_access")).toBe(asks);
    expect(store.state.get().authStatus).toBe(statuses.at(-1));
    store.stop();
  });
});

describe("syncing after access was given elsewhere", () => {
  it("reads the access again, so Sync Calendar shows the events without a reload", async () => {
    vi.useFakeTimers();
    const core = fakeCore();
    let selected: string[] = [];
    const store = new CalendarStore({ invoke: core.invoke, selectedCalendarIds: () => selected, selectCalendars: (ids) => (selected = ids), timezone: () => "Europe/Berlin", log: () => undefined });
    const started = store.start();
    (await core.next("check_calendar_authorization")).resolve("notDetermined");
    await started;
    store.setQuery(QUERY);
    await vi.advanceTimersByTimeAsync(300);
    expect(core.calls).toEqual([]);

    // Settings connected the calendar; the planner's store was not asked.
    const syncing = store.sync();
    (await core.next("check_calendar_authorization")).resolve("authorized");
    (await core.next("fetch_calendars")).resolve([{ id: "cal", title: "Work", color: "#f00", allowsModifications: true }]);
    (await core.next("fetch_events")).resolve([event("e", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z")]);
    expect(await syncing).toBe(true);
    expect(store.state.get().events.map((e) => e.id)).toEqual(["e"]);
    store.stop();
    vi.useRealTimers();
  });
});

describe("stopping while the access is read", () => {
  it("asks for no calendar list and leaves no refresh running", async () => {
    vi.useFakeTimers();
    const core = fakeCore();
    let selected: string[] = [];
    const store = new CalendarStore({ invoke: core.invoke, selectedCalendarIds: () => selected, selectCalendars: (ids) => (selected = ids), timezone: () => "Europe/Berlin", log: () => undefined });
    const started = store.start();
    const reading = await core.next("check_calendar_authorization");
    store.stop();
    reading.resolve("authorized");
    await started;
    expect(vi.getTimerCount()).toBe(0);
    expect(core.calls.map((c) => c.command)).toEqual([]);
    vi.useRealTimers();
  });
});
