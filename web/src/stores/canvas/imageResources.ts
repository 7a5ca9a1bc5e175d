// Canvas images and narrations the tools make or import are listed among
// their owner document's resources, each once under its own id, and the owner
// is saved at once so the listing survives the app closing.
import type { Resource } from "../../model/documents";
import type { DocumentStore } from "../documentStore";

export const imageResourceId = (imageId: string) => `creator-image:${imageId}`;
export const canvasReference = (imageId: string) => `velmar-image:${imageId}`;

export async function listResourceOnce(
  documents: Pick<DocumentStore, "get" | "updateMetadata" | "flush">,
  documentId: string,
  resource: Resource,
): Promise<void> {
  const listed = (resources: Resource[]) => resources.some((each) => each.id === resource.id);
  if (listed(documents.get(documentId)?.metadata.resources ?? [])) return;
  documents.updateMetadata(documentId, (metadata) => (listed(metadata.resources) ? metadata : { ...metadata, resources: [...metadata.resources, resource] }));
  await documents.flush(documentId);
}
