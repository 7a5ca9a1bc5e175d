export * from "./paths";
export * from "./exportPlan";
export * from "./inspection";
export * from "./ghostResources";
export * from "./receipts";
