export class UnsupportedCloudEnvelopeError extends Error {
  override name = "UnsupportedCloudEnvelopeError";
  readonly code = "UNSUPPORTED_CLOUD_ENVELOPE";
  constructor(readonly reason: string) {
    super(`Cannot safely edit the cloud key in this front matter: ${reason}`);
  }
}

export class InvalidCloudMetadataError extends Error {
  override name = "InvalidCloudMetadataError";
  readonly code = "INVALID_CLOUD_METADATA";
  constructor(message = "Cannot save cloud metadata whose id or workspace is not a lowercase UUIDv4") {
    super(message);
  }
}

export class FrontMatterMutationError extends Error {
  override name = "FrontMatterMutationError";
  readonly code = "MALFORMED_FRONT_MATTER";
  constructor(message = "Cannot update metadata because the file's front matter is malformed") {
    super(message);
  }
}
