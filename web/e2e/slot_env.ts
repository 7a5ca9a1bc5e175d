// scripts/run-e2e runs the files side by side, one per worker slot, and
// gives each slot a display, a session bus and a temporary folder of its own
// (VELMAR_E2E_SLOTS). A file takes its slot's before it starts anything; a
// file run on its own keeps the environment it was started in.
import { e2eSlots } from "./slots";

const slot = e2eSlots()[Number(process.env.VITEST_POOL_ID) - 1];
if (slot) Object.assign(process.env, slot);
