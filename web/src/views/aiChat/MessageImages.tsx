// A message's images as thumbnails, read once per owner and image (a second
// view of the same image waits for the first read); the name stands in
// while reading and "Image unavailable" when it failed.
import { useEffect, useState } from "react";
import type { MessageImage } from "../../model/conversations";
import type { ChatImagePort } from "./useAttachments";

const reads = new Map<string, Promise<string | null>>();

function thumbnailUrl(port: ChatImagePort, ownerPath: string, id: string): Promise<string | null> {
  const key = `${ownerPath}\u0000${id}`;
  let read = reads.get(key);
  if (!read) {
    read = port.readThumbnail(ownerPath, id).then(
      (answer) => (answer.mimeType === "image/png" && typeof answer.data === "string" ? `data:image/png;base64,${answer.data}` : null),
      () => null,
    );
    // A failed read may be tried again by the next view.
    void read.then((url) => url === null && reads.delete(key));
    reads.set(key, read);
  }
  return read;
}

function Thumbnail({ image, ownerPath, port }: { image: MessageImage; ownerPath: string; port: ChatImagePort }) {
  const [url, setUrl] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void thumbnailUrl(port, ownerPath, image.id).then((found) => live && setUrl(found));
    return () => {
      live = false;
    };
  }, [port, ownerPath, image.id]);
  if (url) return <img className="ai-chat-thumbnail" src={url} alt={image.name} title={image.name} />;
  return <span className="ai-chat-image-name">{url === null ? "Image unavailable" : image.name}</span>;
}

export function MessageImages({ images, ownerPath, port }: { images: readonly MessageImage[]; ownerPath: string; port?: ChatImagePort }) {
  return (
    <div className="ai-chat-images">
      {images.map((image) =>
        port ? <Thumbnail key={image.id} image={image} ownerPath={ownerPath} port={port} /> : <span key={image.id} className="ai-chat-image-name">{image.name}</span>,
      )}
    </div>
  );
}
