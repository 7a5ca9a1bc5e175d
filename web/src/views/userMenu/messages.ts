import { PHOTO_TEXTS } from "../../model/profile";

export function messageOf(reason: unknown): string {
  return reason instanceof Error && reason.message ? reason.message : PHOTO_TEXTS.prepare;
}
