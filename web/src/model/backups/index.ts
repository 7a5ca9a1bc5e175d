export * from "./progress";
export * from "./plan";
export * from "./schedule";
