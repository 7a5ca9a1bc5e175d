// What start-up read from appstate.json, before it is applied.
import type { AppStateData, AppStateDiagnostic, AppStateEnvelope } from "../model/appState";

export interface LoadedState {
  kind: "current" | "migrated" | "future" | "none";
  data: AppStateData | null;
  envelope: AppStateEnvelope | null;
  revision: string | null;
  /** The data keys whose stored value the codec replaced or clamped. */
  repairedKeys?: readonly string[];
}

export function repairedKeys(diagnostics: readonly AppStateDiagnostic[]): string[] {
  return diagnostics.flatMap((d) => (d.code === "repaired_value" && d.path?.length === 2 && d.path[0] === "data" ? [String(d.path[1])] : []));
}
