export * from "./inbox";
