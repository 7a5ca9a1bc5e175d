// The client shares the library's POSIX path arithmetic (a backslash is an
// ordinary name character, never a separator).
export { isSameOrUnder, remapUnder } from "../layout/paths";
