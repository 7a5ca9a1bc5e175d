export * from "../appState/boards";
export * from "./cards";
export * from "./week";
export * from "./tracker";
export * from "./boardScope";
export * from "./consolidate";
export * from "./rekey";
export * from "./threeDay";
