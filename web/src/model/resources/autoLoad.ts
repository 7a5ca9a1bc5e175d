// The auto-load flags of website resources.
import type { ResourceItem } from "./itemTypes";

type Flag = "autoLoad" | "autoLoadFile" | "autoLoadFileSite";

function withFlag<T extends ResourceItem>(resource: T, flag: Flag, on: boolean): T {
  if (on) return { ...resource, [flag]: true };
  const next = { ...resource };
  delete next[flag];
  if (flag === "autoLoadFile") delete next.autoLoadFileSite;
  return next;
}

function setFlag<T extends ResourceItem>(resources: readonly T[], id: string, flag: Flag, on: boolean): T[] {
  const target = resources.find((resource) => resource.id === id);
  if (!target || (target[flag] === true) === on) return [...resources];
  return resources.map((resource) => {
    if (resource.id === id) return withFlag(resource, flag, on);
    // At most one resource of a document opens its page on load.
    if (flag === "autoLoad" && on && resource.autoLoad) return withFlag(resource, flag, false);
    return resource;
  });
}

export const setAutoLoad = <T extends ResourceItem>(resources: readonly T[], id: string, on: boolean) => setFlag(resources, id, "autoLoad", on);
export const setAutoLoadFile = <T extends ResourceItem>(resources: readonly T[], id: string, on: boolean) => setFlag(resources, id, "autoLoadFile", on);
export const setAutoLoadFileSite = <T extends ResourceItem>(resources: readonly T[], id: string, on: boolean) =>
  setFlag(resources, id, "autoLoadFileSite", on);
