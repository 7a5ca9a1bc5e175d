export { RingingStack, SNOOZE_CHOICES, type RingingStackProps } from "./RingingStack";
