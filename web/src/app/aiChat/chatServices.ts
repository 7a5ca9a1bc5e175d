// The chat's stores over the frame's documents: the conversations, the one
// run manager of the frame's document store, the saver of replies, and what
// the panel reaches of the core (images, the browser, coding workspaces).
import { makeCodingWorkspaceClient } from "../../platform/native";
import { mutateDocumentForMcp, readDocumentForMcp } from "../../stores/activation";
import { aiReplySaver, type AiReplySaver } from "../../stores/aiReplies";
import type { ApprovalStore } from "../../stores/automation";
import type { DesignArtifactPort } from "../../stores/canvas/designArtifacts";
import { chatRunManager, ChatRunManager, nativeChatRunPort, type ChatRunPort } from "../../stores/chatRuns";
import type { ConversationProvider } from "../../model/conversations";
import { ConversationStore, nativeConversationStorage } from "../../stores/conversations";
import type { AiChatPanelProps } from "../../views/aiChat";
import type { FrameController } from "../frameController";
import { onFirstUse } from "../onFirstUse";
import { answerOf } from "./answers";

/** A provider and model chosen in the panel while it showed `ownerPath`'s chats. */
export interface PanelChoice {
  ownerPath: string | null;
  provider: ConversationProvider;
  model: string;
}

/** Whether the panel is shown, kept by the frame so a re-render of the window never closes it. */
export class ChatPanelState {
  /** `onOpened` runs each time the panel opens from closed. */
  constructor(private readonly onOpened: () => void = () => undefined) {}

  #open = false;
  #opened = false;
  #request: { ownerPath: string; id: string; nonce: number } | null = null;
  #draftRequest: { ownerPath: string; text: string; nonce: number } | null = null;
  #choice: PanelChoice | null = null;
  readonly #listeners = new Set<() => void>();

  get open(): boolean {
    return this.#open;
  }
  /** Once opened, the panel stays mounted so its runs keep their view. */
  get opened(): boolean {
    return this.#opened;
  }
  /** The conversation the panel is asked to open, once per nonce. */
  get conversationRequest(): { ownerPath: string; id: string; nonce: number } | null {
    return this.#request;
  }
  /** The reference the panel is asked to add to the draft, once per nonce. */
  get draftRequest(): { ownerPath: string; text: string; nonce: number } | null {
    return this.#draftRequest;
  }
  /** Opens the panel and adds `text` to the draft of `ownerPath`'s chat. */
  referenceInDraft(ownerPath: string, text: string): void {
    this.#draftRequest = { ownerPath, text, nonce: (this.#draftRequest?.nonce ?? 0) + 1 };
    this.setOpen(true);
  }
  setOpen(open: boolean): void {
    const opening = open && !this.#open;
    this.#open = open;
    this.#opened ||= open;
    if (opening) this.onOpened();
    this.#emit();
  }
  /** Remembers the provider and model chosen in the panel, with the owner they were chosen for. */
  readonly rememberChoice = (choice: PanelChoice): void => {
    this.#choice = { ownerPath: choice.ownerPath, provider: choice.provider, model: choice.model };
  };
  /** The choice last made for `ownerPath`, if the last choice was made for it. */
  choiceFor(ownerPath: string): { provider: ConversationProvider; model: string } | undefined {
    const choice = this.#choice;
    return choice !== null && choice.ownerPath === ownerPath ? { provider: choice.provider, model: choice.model } : undefined;
  }
  /** Opens the panel on one conversation of `ownerPath`. */
  openConversation(ownerPath: string, id: string): void {
    this.#request = { ownerPath, id, nonce: (this.#request?.nonce ?? 0) + 1 };
    this.setOpen(true);
  }
  #emit(): void {
    for (const listener of [...this.#listeners]) listener();
  }
  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }
}

type CorePorts = Pick<AiChatPanelProps, "images" | "codingWorkspace" | "openUrl" | "readSource" | "repository">;

export interface ChatServices extends Required<CorePorts> {
  conversations: ConversationStore;
  runs: ChatRunManager;
  saver: AiReplySaver;
  panel: ChatPanelState;
  approvals: ApprovalStore;
}

export function createChatServices(frame: FrameController, approvals: ApprovalStore, port: ChatRunPort = nativeChatRunPort): ChatServices {
  const conversations = new ConversationStore(frame.store, nativeConversationStorage(frame.client));
  const runs = chatRunManager(frame.store, () => ({ port, conversations, declineApprovals: (requestId) => approvals.declineRequest(requestId) }));
  const { client } = frame;
  const ownerDocuments = {
    readDocument: (path: string) => readDocumentForMcp(frame.documents, path),
    mutateDocument: (path: string, version: string, change: Parameters<typeof mutateDocumentForMcp>[3]) => mutateDocumentForMcp(frame.documents, path, version, change),
  };
  const designPort: DesignArtifactPort = {
    ...ownerDocuments,
    ensureDirectory: async (path) => {
      try {
        await client.invoke("create_directory_v2", { path });
      } catch (error) {
        // Made before: reading it proves it is a folder we may use.
        await client.readDirectory(path).catch(() => Promise.reject(error));
      }
    },
    createExclusive: async (path, contents) => void (await client.createTextFileExclusive(path, contents)),
  };
  // The design writer comes with the Canvas's modules, loaded with the first reply that holds a design.
  const designs = onFirstUse(() => import("../../stores/canvas/designArtifacts").then((module) => module.designArtifactCreator(designPort)));
  const saver = aiReplySaver(
    { ...ownerDocuments, createDesignArtifact: async (input, recheck) => (await designs.load())(input, recheck) },
    { repository: frame.store },
  );
  return {
    conversations,
    runs,
    saver,
    // The chat lives in the right panel: opening it shows the panel and leaves focus mode.
    panel: new ChatPanelState(() => {
      const settings = frame.settings.get();
      if (settings.showRightPanel === false || settings.focusMode === true) frame.updateSettings({ showRightPanel: true, focusMode: false });
    }),
    approvals,
    repository: frame.store,
    images: {
      importImage: async (ownerPath, imageId, imageData) =>
        answerOf(await client.invoke("creator_import_image", { ownerPath, imageId, imageData }), (v) => (typeof v.id === "string" ? v.id : null), "creator_import_image"),
      readThumbnail: async (ownerPath, imageId) =>
        answerOf(
          await client.invoke("creator_read_thumbnail", { ownerPath, imageId }),
          (v) => (typeof v.mimeType === "string" && typeof v.data === "string" ? { mimeType: v.mimeType, data: v.data } : null),
          "creator_read_thumbnail",
        ),
    },
    codingWorkspace: makeCodingWorkspaceClient(client),
    openUrl: (url) => client.openWebUrl(url, false),
    readSource: async (path) => (await readDocumentForMcp(frame.documents, path)).body,
  };
}

