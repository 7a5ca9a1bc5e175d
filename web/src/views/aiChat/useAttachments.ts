// The images attached to the next message, per owner and conversation for
// the session: prepared one file at a time, imported into the owner's
// Canvas images, and dropped from the list once sent.
import { useCallback, useState } from "react";
import type { MessageImage } from "../../model/conversations";
import { IMAGE_TEXTS, MAX_ATTACHED_IMAGES, pageSurface, prepareImage, type ImageSurface } from "./images";

export interface ChatImagePort {
  /** Stores a Base64 PNG as the owner's image `imageId`; answers the stored id. */
  importImage(ownerPath: string, imageId: string, data: string): Promise<string>;
  readThumbnail(ownerPath: string, imageId: string): Promise<{ mimeType: string; data: string }>;
}

const attached = new Map<string, readonly MessageImage[]>();

export interface Attachments {
  images: readonly MessageImage[];
  preparing: boolean;
  error: string | null;
  attach(files: readonly File[]): Promise<void>;
  remove(id: string): void;
  /** Drops the images that went out with a message. */
  sent(images: readonly MessageImage[]): void;
}

export function useAttachments(
  ownerPath: string | null,
  conversationKey: string,
  port: ChatImagePort | undefined,
  options: { surface?: ImageSurface; newId?: () => string } = {},
): Attachments {
  const key = `${ownerPath ?? ""}\u0000${conversationKey}`;
  const [, setVersion] = useState(0);
  const [preparing, setPreparing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const images = attached.get(key) ?? [];
  const set = useCallback((next: readonly MessageImage[]) => {
    if (next.length === 0) attached.delete(key);
    else attached.set(key, next);
    setVersion((v) => v + 1);
  }, [key]);

  const attach = async (files: readonly File[]) => {
    setError(null);
    if (!ownerPath || !port || files.length === 0) return;
    if ((attached.get(key)?.length ?? 0) + files.length > MAX_ATTACHED_IMAGES) return setError(IMAGE_TEXTS.tooMany);
    setPreparing(true);
    try {
      for (const file of files) {
        const prepared = await prepareImage(file, options.surface ?? pageSurface);
        const id = await port.importImage(ownerPath, (options.newId ?? (() => crypto.randomUUID()))(), prepared.data);
        set([...(attached.get(key) ?? []), { id, name: prepared.name }]);
      }
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : IMAGE_TEXTS.failed);
    } finally {
      setPreparing(false);
    }
  };

  return {
    images,
    preparing,
    error,
    attach,
    remove: (id) => set(images.filter((image) => image.id !== id)),
    sent: (gone) => set((attached.get(key) ?? []).filter((image) => !gone.some((g) => g.id === image.id))),
  };
}
