// "Edit profile": the local name and photo shown in the sidebar.
import { useEffect, useRef, useState } from "react";
import { PHOTO_TYPES, PROFILE_NAME_MAX } from "../../model/profile";
import { DialogOverlay } from "../../ui";
import { Avatar } from "./Avatar";
import { CropDialog } from "./CropDialog";
import { compressCrop, readPhoto, type DecodedPhoto, type Decoder } from "./photoPipeline";

export interface Profile {
  displayName: string;
  avatarDataUrl: string | null;
}

export function ProfileDialog({ profile, onSave, onCancel, decode }: { profile: Profile; onSave(profile: Profile): void; onCancel(): void; decode?: Decoder }) {
  const [name, setName] = useState(profile.displayName);
  const [photo, setPhoto] = useState(profile.avatarDataUrl);
  const [message, setMessage] = useState<string | null>(null);
  const [processing, setProcessing] = useState(false);
  const [cropping, setCropping] = useState<DecodedPhoto | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // Only the latest chosen photo counts; each choice takes a number.
  const choice = useRef(0);
  const held = useRef<ImageBitmap | null>(null);
  const release = () => {
    held.current?.close();
    held.current = null;
  };
  // Closing releases the held picture, and one still being decoded counts no more.
  useEffect(
    () => () => {
      choice.current += 1;
      release();
    },
    [],
  );

  const choose = async (file: File) => {
    const mine = ++choice.current;
    setProcessing(true);
    setMessage(null);
    const outcome = await readPhoto(file, decode);
    if (mine !== choice.current) {
      if (outcome.ok) outcome.photo.bitmap.close();
      return;
    }
    setProcessing(false);
    if (!outcome.ok) return setMessage(outcome.message);
    release();
    held.current = outcome.photo.bitmap;
    setCropping(outcome.photo);
  };

  if (cropping) {
    return (
      <CropDialog
        bitmap={cropping.bitmap}
        onBack={() => {
          release();
          setCropping(null);
        }}
        onUse={async (crop) => {
          const dataUrl = await compressCrop(cropping.bitmap, crop);
          setPhoto(dataUrl);
          release();
          setCropping(null);
        }}
      />
    );
  }

  return (
    <DialogOverlay className="profile-dialog" aria-label="Edit profile" onRequestClose={onCancel}>
      <h2 className="dialog-title">Edit profile</h2>
      <p className="settings-muted">This local profile appears in your sidebar. It is stored with Velmar settings and included in explicit Velmar transfers.</p>
      <Avatar name={name} photo={photo} size={96} />
      <div className="profile-photo-actions">
        <button type="button" className="dialog-button" disabled={processing} onClick={() => input.current?.click()}>
          {processing ? "Processing…" : photo ? "Change photo" : "Add photo"}
        </button>
        {photo ? (
          <button type="button" className="dialog-button" onClick={() => setPhoto(null)}>
            Remove photo
          </button>
        ) : null}
        <input
          ref={input}
          type="file"
          hidden
          accept={PHOTO_TYPES.join(",")}
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = "";
            if (file) void choose(file);
          }}
        />
      </div>
      <p className="settings-muted">JPEG, PNG, or WebP. Position the crop, then Velmar compresses it automatically.</p>
      <label className="profile-name">
        Name
        <input type="text" maxLength={PROFILE_NAME_MAX} value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      {message ? (
        <p className="settings-error" role="alert">
          {message}
        </p>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="dialog-button dialog-button--primary"
          onClick={() => {
            if (name.trim() === "") return setMessage("Enter a name for your profile.");
            onSave({ displayName: name.trim(), avatarDataUrl: photo });
          }}
        >
          Save profile
        </button>
      </div>
    </DialogOverlay>
  );
}
