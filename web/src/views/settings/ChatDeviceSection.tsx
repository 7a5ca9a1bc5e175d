// "Encrypted chat device": this computer's chat keys for the selected company.
// Its store lives as long as the section; leaving it cancels what runs.
import { useState } from "react";
import { MAX_DEVICE_CARD } from "../../model/company";
import { DeviceStore, type CompanyPort } from "../../stores/company";
import { platformWords } from "../../platform/platformWords";
import { CopyButton, Failure, useOwnedStore, useStoreState, type WriteClipboard } from "./companyParts";

type Props = { port: CompanyPort; companyId: string; writeClipboard: WriteClipboard };

export function ChatDeviceSection({ port, companyId, writeClipboard }: Props) {
  const store = useOwnedStore(() => new DeviceStore(port, companyId), (owned) => void owned.status());
  return store ? <ChatDevice store={store} writeClipboard={writeClipboard} /> : null;
}

function ChatDevice({ store, writeClipboard }: { store: DeviceStore; writeClipboard: WriteClipboard }) {
  const state = useStoreState(store);
  const [card, setCard] = useState("");
  const device = state.record;
  const busy = state.busy !== null;
  const verify = async () => {
    if (await store.verify(card)) setCard("");
  };
  return (
    <section className="company-device" aria-label="Encrypted chat device">
      <h4>Encrypted chat device</h4>
      <p className="settings-muted">{`Prepare ${platformWords.thisComputer}, then exchange device cards with a company member over a trusted channel. Compare the full verification code together in the native window.`}</p>
      {device ? (
        <p className="settings-status">{device.verified ? "Device verification saved. Chat connection is still being prepared." : "Device prepared. Verify another company device before chatting."}</p>
      ) : device === null ? (
        <p className="settings-status">
          {state.last === "device_status" ? `Check device to open saved keys, or prepare ${platformWords.thisComputer} for the first time.` : "No device keys were found. Prepare this device to create them."}
        </p>
      ) : null}
      <Failure text={state.error} />
      {state.notice ? <p className="settings-muted">{state.notice}</p> : null}
      {busy ? <p className="settings-status">Checking device or waiting for the native verification window…</p> : null}
      <div className="settings-actions-row">
        <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.load()}>Check device</button>
        {device === null ? (
          <button type="button" className="dialog-button" disabled={busy} onClick={() => void store.prepare()}>Prepare this device</button>
        ) : null}
        {device ? (
          <CopyButton label="Copy my device card" text={device.card} copied="Public device card copied." failed="The device card could not be copied." writeClipboard={writeClipboard} />
        ) : null}
        {busy ? <button type="button" className="dialog-button" onClick={() => store.cancel()}>Cancel device setup</button> : null}
      </div>
      {device ? (
        <div className="company-form">
          <label>
            Other company device’s card
            <input type="text" maxLength={MAX_DEVICE_CARD} value={card} onChange={(e) => setCard(e.target.value)} />
          </label>
          <button type="button" className="dialog-button" disabled={busy || card.trim() === ""} onClick={() => void verify()}>Verify another device</button>
        </div>
      ) : null}
    </section>
  );
}
