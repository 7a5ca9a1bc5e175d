// This computer's encrypted chat device keys for one company: checked,
// opened, prepared and verified against another company device's card, the
// comparison itself happening in the core's native window.

import { asChatDevice, type ChatDevice } from "../../model/company";
import type { CompanyPort } from "./port";
import { SetupStore, type SetupState } from "./setupStore";

export type DeviceOperation = "device_status" | "load_device" | "prepare_device" | "verify_device";
export type DeviceState = SetupState<ChatDevice | null, DeviceOperation>;

export const DEVICE_FAILURES: Record<DeviceOperation, string> = {
  device_status: "Device status could not be checked.",
  load_device: "Device keys could not be opened. Check your company membership and try again.",
  prepare_device: "Device setup could not be completed. Check device before trying again.",
  verify_device: "Verification was not completed. Check device before trying again.",
};
export const DEVICE_CANCELLED = "Device setup cancelled. Check device to see its current state.";

export class DeviceStore extends SetupStore<ChatDevice | null, DeviceOperation> {
  constructor(port: CompanyPort, readonly companyId: string) {
    super({ record: undefined, last: null, busy: null, error: null, notice: null }, port, "cancel_device", DEVICE_CANCELLED, (value) => asChatDevice(value, companyId));
  }

  status(): Promise<boolean> {
    return this.perform("device_status", DEVICE_FAILURES.device_status, { operation: "device_status", companyId: this.companyId }, { requestId: false });
  }

  load(): Promise<boolean> {
    return this.perform("load_device", DEVICE_FAILURES.load_device, { operation: "load_device", companyId: this.companyId }, { requestId: true });
  }

  /** Only while no keys are known. */
  prepare(): Promise<boolean> {
    if (this.state.record) return Promise.resolve(false);
    return this.perform("prepare_device", DEVICE_FAILURES.prepare_device, { operation: "prepare_device", companyId: this.companyId }, { requestId: true });
  }

  /** Sends the other device's card, trimmed; the core opens its comparison window. */
  verify(card: string): Promise<boolean> {
    const trimmed = card.trim();
    if (!this.state.record || trimmed === "") return Promise.resolve(false);
    return this.perform("verify_device", DEVICE_FAILURES.verify_device, { operation: "verify_device", companyId: this.companyId, card: trimmed }, { requestId: true });
  }
}
