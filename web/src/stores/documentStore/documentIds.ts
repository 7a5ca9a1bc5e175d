const MAX_ID_TRIES = 100;

export function defaultDocumentId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `document-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

export function allocateDocumentId(factory: () => string, taken: (id: string) => boolean): string {
  for (let attempt = 0; attempt < MAX_ID_TRIES; attempt += 1) {
    const id = factory();
    if (!taken(id)) return id;
  }
  throw new Error("Could not allocate a unique document ID");
}
