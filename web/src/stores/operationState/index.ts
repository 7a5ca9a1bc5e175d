// The shared state of stores whose operations supersede each other.
export { OperationState, type OperationFields } from "./operationState";
