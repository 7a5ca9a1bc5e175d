// What start-up read from appstate.json, before it is applied.
import type { AppStateData, AppStateEnvelope } from "../model/appState";

export interface LoadedState {
  kind: "current" | "migrated" | "future" | "none";
  data: AppStateData | null;
  envelope: AppStateEnvelope | null;
  revision: string | null;
}
