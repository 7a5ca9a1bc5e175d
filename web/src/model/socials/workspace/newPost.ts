// The workspace's "New scheduled file" form: what its fields must hold, in
// the order the form checks them, and the day it opens on.
import { wallTimeInstant, wallTimeOf } from "../schedule";
import { workspaceZone } from "./calendar";

export interface NewPostFields {
  title: string;
  /** The chosen folder's path; empty when none is chosen. */
  folder: string;
  date: string;
  time: string;
  timezone: string;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

function realDate(text: string): boolean {
  const match = DATE.exec(text);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

const validZone = (zone: string) => zone.trim() !== "" && workspaceZone(zone) === zone;

/** The first thing the form holds that stops the file from being made, or null. */
export function newPostProblem(fields: NewPostFields, folders: readonly string[], now: number): string | null {
  if (fields.title.trim() === "") return "Enter a title for the new file.";
  if (folders.length === 0) return "Create a folder before adding a scheduled Socials file.";
  if (!folders.includes(fields.folder)) return "Choose a folder for the new file.";
  if (!realDate(fields.date)) return "Choose a valid schedule date.";
  if (!TIME.test(fields.time)) return "Choose a valid schedule time.";
  if (!validZone(fields.timezone)) return "Enter a valid IANA timezone, such as Europe/Warsaw.";
  const instant = wallTimeInstant(`${fields.date}T${fields.time}`, fields.timezone);
  if (instant === null) return "That local time does not exist in this timezone. Choose another time.";
  if (instant <= now) return "The schedule must be in the future.";
  return null;
}

const dayAfter = (day: string, by: number) => new Date(Date.parse(`${day}T12:00:00Z`) + by * 86_400_000).toISOString().slice(0, 10);

/**
 * The day "New post" opens on: the first of the next 8 days (today first) on which
 * the default time is still to come, or the first of the shown month when it is
 * not the current one, or tomorrow.
 */
export function newPostDay(shownMonth: string, defaultTime: string, zone: string, now: number): string {
  const today = wallTimeOf(now, zone).slice(0, 10);
  if (shownMonth !== today.slice(0, 7)) return `${shownMonth}-01`;
  for (let offset = 0; offset < 8; offset += 1) {
    const day = dayAfter(today, offset);
    const instant = wallTimeInstant(`${day}T${defaultTime}`, zone);
    if (instant !== null && instant > now) return day;
  }
  return dayAfter(today, 1);
}
