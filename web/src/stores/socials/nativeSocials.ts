// The page's one Socials generation, Zernio client and settings store, over the core's commands.
import { socialsTransport } from "../../platform/native/socialsClient";
import { SocialsAccountsStore } from "./accountsStore";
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

let accounts: SocialsAccountsStore | undefined;

/** The composer's accounts, emptied whenever the key is stored or removed. */
export function socialsAccountsStore(): SocialsAccountsStore {
  accounts ??= new SocialsAccountsStore(socialsTransport, zernioClient, socialsGeneration);
  return accounts;
}
