// A document's metadata, kept in the front matter of its Markdown file.

export const ITEM_COLORS = ["neutral", "red", "orange", "yellow", "green", "teal", "blue", "purple"] as const;
export type ItemColor = (typeof ITEM_COLORS)[number];

export interface AiSource {
  version: 1;
  ownerPath: string;
  conversationPath: string;
  conversationId: string;
  messageId: string;
  title: string;
}

interface ItemCommon {
  id: string;
  createdAt: Date;
  sectionId?: string;
  groupId?: string;
  aiSource?: AiSource;
  deleted?: boolean;
  deletedAt?: Date;
}

export interface Note extends ItemCommon {
  title: string;
  content: string;
  color?: ItemColor;
}

export interface Task extends ItemCommon {
  content: string;
  completed: boolean;
  completedAt?: Date;
  resourceId?: string;
  color?: ItemColor;
}

export const RESOURCE_TYPES = ["website", "file", "folder", "app", "contact"] as const;
export type ResourceType = (typeof RESOURCE_TYPES)[number];

export interface Resource extends ItemCommon {
  type: ResourceType;
  title: string;
  url: string;
  noteId?: string;
  autoLoad?: boolean;
  autoLoadFile?: boolean;
  autoLoadFileSite?: boolean;
  /** Set only on a view of the Resource: its target was not brought along by an import. */
  ghost?: ResourceGhostMark;
}

/** The mark a Resource carries while its target waits to be located on this computer. */
export interface ResourceGhostMark {
  schemaVersion: 1;
  id: string;
  kind: "file" | "app" | "folder";
  originalPath: string;
  title: string;
  reason: "excluded_from_transfer" | "missing_at_export";
}

export interface Section {
  id: string;
  name: string;
}
export interface TaskSection extends Section {
  color?: ItemColor;
}

export const SOCIAL_STATUSES = ["draft", "scheduled", "publishing", "published", "failed", "partial", "cancelled"] as const;
export type SocialStatus = (typeof SOCIAL_STATUSES)[number];

export interface SocialCreateAttempt {
  requestId: string;
  payloadSha256: string;
  attemptedAt: string;
  mode: "draft" | "schedule" | "publishNow";
}
export interface SocialMedia {
  resourceId: string;
  url: string;
  fingerprint: string;
  uploadedAt: string;
  bytes?: number;
}
export interface SocialPost {
  status: SocialStatus;
  targets: { platform: string; accountId: string }[];
  scheduledFor?: string;
  timezone?: string;
  postId?: string;
  requestId?: string;
  videoResourceId?: string;
  thumbnailResourceId?: string;
  lastSyncedAt?: string;
  error?: string;
  recoveryCheckedAt?: string;
  publishedAt?: string;
  requestPrepared?: true;
  mediaPendingSync?: true;
  createAttempt?: SocialCreateAttempt;
  createAttemptInvalid?: true;
  media?: SocialMedia[];
  platformUrls?: Record<string, string>;
}

export interface CloudLink {
  id: string;
  workspace: string;
  forkedFrom?: string;
}

export interface ConversationRef {
  id: string;
  path: string;
}

export interface DocumentMetadata {
  notes: Note[];
  tasks: Task[];
  resources: Resource[];
  taskSections?: TaskSection[];
  sectionsEnabled?: unknown;
  noteSections?: Section[];
  noteSectionsEnabled?: unknown;
  resourceSections?: Section[];
  resourceSectionsEnabled?: unknown;
  itemGroups?: Section[];
  editorSections?: Section[];
  editorTabsEnabled?: unknown;
  todoDone?: boolean;
  todoDoneAt?: string;
  social?: SocialPost;
  cloud?: CloudLink;
  conversations?: ConversationRef[];
}

/** The seventeen top-level keys this application owns, in order. */
export const MANAGED_KEYS = [
  "notes", "tasks", "resources", "taskSections", "sectionsEnabled", "noteSections", "noteSectionsEnabled", "resourceSections",
  "resourceSectionsEnabled", "itemGroups", "editorSections", "editorTabsEnabled", "todoDone", "todoDoneAt", "social", "cloud",
  "conversations",
] as const satisfies readonly (keyof DocumentMetadata)[];
export type ManagedKey = (typeof MANAGED_KEYS)[number];

export type FrontMatterKind = "absent" | "valid" | "malformed";

export interface FrontMatterSource {
  kind: FrontMatterKind;
  format: "yaml" | "json" | null;
  newline: "\n" | "\r\n";
  rawPrefix: string;
  openingPrefix: string;
  closingPrefix: string;
  header: string;
  rawMetadata: Record<string, unknown>;
  originalMetadata: DocumentMetadata;
  originalMetadataSignature: string;
  invalidKeys: readonly string[];
  diagnostic?: string;
  /** Canonical JSON of each managed key as first read, to find what changed. */
  originalKeySignatures: Partial<Record<ManagedKey, string>>;
  /** The parsed header, kept so a save does not parse it again; read only. */
  parsedHeader?: import("yaml").Document.Parsed;
  /** The stored object each decoded list item came from, by decoded id. */
  itemSources: Partial<Record<ManagedKey, Map<string, Record<string, unknown>>>>;
}

export interface DocumentContext {
  source: FrontMatterSource;
}

export interface DecodedDocument {
  body: string;
  metadata: DocumentMetadata;
  context: DocumentContext;
}
