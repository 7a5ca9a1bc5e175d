// The page's one Socials generation, Zernio client and settings store, over the core's commands.
import { socialsTransport } from "../../platform/native/socialsClient";
import { SocialsSettingsStore } from "./settingsStore";
import { SocialsGeneration } from "./socialsReset";
import { makeZernioClient } from "./zernioClient";

export const socialsGeneration = new SocialsGeneration();
export const zernioClient = makeZernioClient(socialsTransport);

let shared: SocialsSettingsStore | undefined;

export function socialsSettingsStore(): SocialsSettingsStore {
  shared ??= new SocialsSettingsStore(socialsTransport, zernioClient, socialsGeneration);
  return shared;
}
