export * from "./paths";
export * from "./exportPlan";
export * from "./manifest";
export * from "./importPlan";
export * from "./importState";
export * from "./ghostResources";
export * from "./manifestLayout";
export * from "./receipts";
