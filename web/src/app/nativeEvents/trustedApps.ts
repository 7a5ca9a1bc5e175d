import { KEY_REPAIRS } from "../../model/appState/keys";
import type { TrustedApp } from "../../model/appState";

/** The list with `app` added unless one with its bundle id is there, then kept in the saved list's shape. */
export function withTrustedApp(apps: readonly TrustedApp[], app: unknown): TrustedApp[] {
  const record = typeof app === "object" && app !== null ? (app as Record<string, unknown>) : {};
  const bundleId = typeof record.bundleId === "string" ? record.bundleId.trim() : "";
  if (bundleId === "" || apps.some((known) => known.bundleId === bundleId)) return [...apps];
  return KEY_REPAIRS.trustedApps([...apps, { bundleId, name: record.name }]) as TrustedApp[];
}
