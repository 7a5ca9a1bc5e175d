// The planner's view of the user's calendars: the authorisation, the
// calendar list and the events of the shown ranges, fetched through the
// core's calendar commands. Changes made here show at once and stay laid
// over fetched results until a fetch that started after them has answered.
import { createStateCell, type StateCell } from "../activation";
import { coreInstant, withTimes, zoneMidnight, type CalendarEvent, type CalendarInfo, type DayRange, type EventTimes, type NewCalendarEvent } from "./calendarEvents";

export const FETCH_DELAY_MS = 300;
export const REFRESH_MS = 300_000;
export const NO_WRITABLE_CALENDAR = "Choose a writable calendar before creating an event.";

const AUTHORISED = new Set(["authorized", "fullAccess"]);
export const isCalendarAuthorised = (status: string) => AUTHORISED.has(status);

export interface CalendarState {
  /** As the core reports it; "unsupported" while the core has no calendar. */
  authStatus: string;
  calendars: CalendarInfo[];
  events: CalendarEvent[];
}

export interface CalendarQuery {
  enabled: boolean;
  calendarIds: readonly string[];
  timezone: string;
  ranges: readonly DayRange[];
}

export interface CalendarStoreDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Calendars arrived while none is selected: all of them become selected. */
  selectCalendars(ids: string[]): void;
  selectedCalendarIds(): readonly string[];
  /** The calendar's time zone, in which days and times are read. */
  timezone(): string;
  log?(message: string, error: unknown): void;
}

interface LocalChange {
  seq: number;
  apply(events: CalendarEvent[]): CalendarEvent[];
}

const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const eventKey = (event: CalendarEvent) => `${event.calendarId}\u0000${event.id}`;

/** The core's texts for an event's times: day keys for all-day events (last day inclusive), instants otherwise. */
function coreTimes(times: EventTimes): { startDate: string; endDate: string } {
  if (times.isAllDay) return { startDate: times.startDate, endDate: times.endDate };
  return { startDate: coreInstant(times.startDate), endDate: coreInstant(times.endDate) };
}

export class CalendarStore {
  readonly state: StateCell<CalendarState> = createStateCell<CalendarState>({ authStatus: "notDetermined", calendars: [], events: [] });
  #query: CalendarQuery | null = null;
  #queryKey = "";
  #fetched: CalendarEvent[] = [];
  #changes: LocalChange[] = [];
  #changeSeq = 0;
  #fetchGeneration = 0;
  #accessGeneration = 0;
  #delay: ReturnType<typeof setTimeout> | null = null;
  #refresh: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly deps: CalendarStoreDeps) {}

  /** Reads the authorisation, and the calendar list when authorised. */
  async start(): Promise<void> {
    const generation = this.#accessGeneration;
    if (this.#refresh) clearInterval(this.#refresh);
    this.#refresh = setInterval(() => void this.#fetchEvents().catch((error) => this.#log("Calendar refresh failed:", error)), REFRESH_MS);
    const status = await this.#readStatus();
    // Stopped meanwhile: the calendar list is not asked for.
    if (generation !== this.#accessGeneration) return;
    if (isCalendarAuthorised(status)) await this.#fetchCalendars().catch((error) => this.#log("Calendar list failed:", error));
  }

  stop(): void {
    if (this.#delay) clearTimeout(this.#delay);
    if (this.#refresh) clearInterval(this.#refresh);
    this.#delay = this.#refresh = null;
    this.#fetchGeneration++;
    this.#accessGeneration++;
  }

  /** Asks for access when it is not decided; answers whether the calendar is authorised afterwards. */
  async requestAccess(): Promise<boolean> {
    const generation = ++this.#accessGeneration;
    let status = await this.#readStatus();
    if (generation !== this.#accessGeneration) return false;
    if (!isCalendarAuthorised(status) && (status === "notDetermined" || status === "writeOnly")) {
      try {
        await this.deps.invoke("request_calendar_access");
      } catch (error) {
        this.#log("Calendar access refused:", error);
      }
      if (generation !== this.#accessGeneration) return false;
      status = await this.#readStatus();
    }
    if (generation !== this.#accessGeneration || !isCalendarAuthorised(status)) return false;
    await this.#fetchCalendars();
    this.#schedule(0);
    return true;
  }

  /** What is shown changed: events are fetched 300 ms later (once for a burst of changes). */
  setQuery(query: CalendarQuery): void {
    const key = JSON.stringify(query);
    if (key === this.#queryKey) return;
    this.#queryKey = key;
    this.#query = query;
    if (!query.enabled) return;
    if (query.calendarIds.length === 0) {
      this.#fetched = [];
      this.#publish();
      return;
    }
    this.#schedule(FETCH_DELAY_MS);
  }

  /** The access, the calendar list and the events again; false when either failed or access is missing. */
  async sync(): Promise<boolean> {
    // Access may have been given since it was last read, in Settings for one.
    if (!isCalendarAuthorised(await this.#readStatus())) return false;
    try {
      await this.#fetchCalendars();
      await this.#fetchEvents();
      return true;
    } catch (error) {
      this.#log("Calendar sync failed:", error);
      return false;
    }
  }

  async create(event: NewCalendarEvent): Promise<void> {
    if (!event.calendarId) throw new Error(NO_WRITABLE_CALENDAR);
    const zone = this.#zone();
    const calendar = this.state.get().calendars.find((c) => c.id === event.calendarId);
    const change = this.#change((events) => [...events, local]);
    let local: CalendarEvent = withTimes(
      { id: `local-${change.seq}`, title: event.title, startDate: event.startDate, endDate: event.endDate, isAllDay: event.isAllDay, calendarId: event.calendarId, calendarColor: calendar?.color ?? "" },
      event,
      zone,
    );
    this.#publish();
    try {
      const id = await this.deps.invoke("create_calendar_event", { title: event.title, ...coreTimes(event), isAllDay: event.isAllDay, timezone: zone, calendarId: event.calendarId });
      if (typeof id === "string" && id !== "") local = { ...local, id };
      this.#publish();
    } catch (error) {
      await this.#undo(change);
      throw error;
    }
  }

  async update(id: string, times: EventTimes): Promise<void> {
    const zone = this.#zone();
    const change = this.#change((events) => events.map((event) => (event.id === id ? withTimes(event, times, zone) : event)));
    this.#publish();
    try {
      await this.deps.invoke("update_calendar_event", { eventId: id, title: times.title, ...coreTimes(times), isAllDay: times.isAllDay, timezone: zone });
    } catch (error) {
      await this.#undo(change);
      throw error;
    }
  }

  async remove(id: string): Promise<void> {
    const change = this.#change((events) => events.filter((event) => event.id !== id));
    this.#publish();
    try {
      await this.deps.invoke("delete_calendar_event", { eventId: id });
    } catch (error) {
      await this.#undo(change);
      throw error;
    }
  }

  #zone(): string {
    return this.deps.timezone();
  }

  #change(apply: LocalChange["apply"]): LocalChange {
    const change = { seq: ++this.#changeSeq, apply };
    this.#changes.push(change);
    return change;
  }

  // A failed change is taken back and the events fetched again, so what shows is what the calendar holds.
  async #undo(change: LocalChange): Promise<void> {
    this.#changes = this.#changes.filter((c) => c !== change);
    this.#publish();
    await this.#fetchEvents().catch((error) => this.#log("Calendar refetch failed:", error));
  }

  #publish(): void {
    const events = this.#changes.reduce((list, change) => change.apply(list), this.#fetched);
    this.state.update((s) => ({ ...s, events }));
  }

  #schedule(delay: number): void {
    if (this.#delay) clearTimeout(this.#delay);
    this.#delay = setTimeout(() => {
      this.#delay = null;
      void this.#fetchEvents().catch((error) => this.#log("Calendar events failed:", error));
    }, delay);
  }

  async #readStatus(): Promise<string> {
    let status = "unsupported";
    try {
      const answer = await this.deps.invoke("check_calendar_authorization");
      if (typeof answer === "string") status = answer;
    } catch (error) {
      this.#log("Calendar unavailable:", error);
    }
    this.state.update((s) => (s.authStatus === status ? s : { ...s, authStatus: status }));
    return status;
  }

  async #fetchCalendars(): Promise<void> {
    const calendars = asList<CalendarInfo>(await this.deps.invoke("fetch_calendars"));
    this.state.update((s) => ({ ...s, calendars }));
    if (calendars.length > 0 && this.deps.selectedCalendarIds().length === 0) this.deps.selectCalendars(calendars.map((c) => c.id));
  }

  async #fetchEvents(): Promise<void> {
    const query = this.#query;
    if (!query?.enabled || query.calendarIds.length === 0 || !isCalendarAuthorised(this.state.get().authStatus)) return;
    const generation = ++this.#fetchGeneration;
    const startedAfter = this.#changeSeq;
    const seen = new Map<string, CalendarEvent>();
    for (const range of query.ranges) {
      const answer = await this.deps.invoke("fetch_events", {
        calendarIds: [...query.calendarIds],
        startDate: zoneMidnight(range.from, query.timezone),
        endDate: zoneMidnight(range.to, query.timezone),
        timezone: query.timezone,
      });
      for (const event of asList<CalendarEvent>(answer)) seen.set(eventKey(event), event);
    }
    // A newer fetch supersedes this one.
    if (generation !== this.#fetchGeneration) return;
    this.#fetched = [...seen.values()];
    this.#changes = this.#changes.filter((change) => change.seq > startedAfter);
    this.#publish();
  }

  #log(message: string, error: unknown): void {
    (this.deps.log ?? console.info)(message, error);
  }
}

