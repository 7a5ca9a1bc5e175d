export { startSnoozeWaker, type SnoozeWakerDeps } from "./snoozeWaker";
