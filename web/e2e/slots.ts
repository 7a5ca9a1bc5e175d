/** The environment of each worker slot that scripts/run-e2e prepared, or none. */
export const e2eSlots = (): Record<string, string>[] => JSON.parse(process.env.VELMAR_E2E_SLOTS ?? "[]");
