export { MAX_WAKE_DELAY_MS, nextWakeDelay, toFront, wakeDue, WAKE_SLACK_MS, type Snoozes } from "./snoozeWake";
