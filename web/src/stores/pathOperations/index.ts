// The file operations in flight, per path.
export { PathOperations, type PathOperationKind } from "./pathOperations";
