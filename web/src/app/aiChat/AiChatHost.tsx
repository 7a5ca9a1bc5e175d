// The round AI chat button and the chat panel it opens on the current
// document. The panel stays mounted once opened, so closing it leaves its
// runs going.
import { Suspense, useMemo, useSyncExternalStore } from "react";
import { lazyWithPreload } from "../../ui";
import type { AiChatPanelProps } from "../../views/aiChat";
import { activeJobCount } from "../../stores/chatRuns";
import { aiChatButtonTexts } from "./chatButton";
import { chatHooks, type ChatHost } from "./chatHooks";
import type { ChatServices } from "./chatServices";
import { overviewSources } from "./overviewSources";
import "./aiChatButton.css";

const AiChatPanel = lazyWithPreload<AiChatPanelProps>(() => import("../../views/aiChat").then((module) => ({ default: module.AiChatPanel })));

export interface AiChatHostProps {
  chat: ChatServices;
  activeFile: string | null;
  /** Markdown documents offered as delegation sources. */
  sourcePaths: readonly string[];
  /** Every document of the library, for the overview of their chats: asked for once the panel is first opened. */
  libraryPaths: () => readonly string[];
  /** The app state, for the Projects the overview filters by. */
  settings: Record<string, unknown>;
  onOpenTranscript(path: string): void;
  /** Makes a document the current one, so its chats show, and tells whether it became current. */
  host: ChatHost;
  /** What the Canvas shows of a document while it is the current view, and opening it. */
  canvas: { context(ownerPath: string): { ownerPath?: string } | null; open(ownerPath: string): void };
}

export function AiChatHost({ chat, activeFile, sourcePaths, libraryPaths, settings, onOpenTranscript, host, canvas }: AiChatHostProps) {
  // The panel saves through the host's hook, never through the saver itself.
  const { panel, saver: _saver, ...services } = chat;
  const open = useSyncExternalStore((l) => panel.subscribe(l), () => panel.open);
  const conversationRequest = useSyncExternalStore((l) => panel.subscribe(l), () => panel.conversationRequest);
  const draftRequest = useSyncExternalStore((l) => panel.subscribe(l), () => panel.draftRequest);
  const active = useSyncExternalStore((l) => chat.runs.subscribe(l), () => activeJobCount(chat.runs.getShellSnapshot().jobs));
  const button = aiChatButtonTexts(active);
  const { openConversation, openJob, onSaveResult, onOpenSource } = chatHooks(chat, host);
  const { projects, fileGroups, projectLayout } = settings;
  // Worked out for the panel alone: a chat never opened costs the frame's renders nothing.
  const opened = panel.opened;
  const overview = useMemo(
    () => (opened ? overviewSources(libraryPaths(), { projects, fileGroups, projectLayout }) : null),
    [opened, libraryPaths, projects, fileGroups, projectLayout],
  );
  const ownerPath = activeFile !== null && /\.(md|markdown)$/i.test(activeFile) ? activeFile : null;
  return (
    <>
      <button
        type="button"
        className="ai-chat-button"
        aria-label={button.label}
        title={button.title}
        aria-pressed={open}
        onPointerEnter={() => void AiChatPanel.preload().catch(() => undefined)}
        onClick={() => panel.setOpen(!panel.open)}
      >
        AI
        {active > 0 && (
          <span className="ai-chat-button-badge" aria-hidden>
            {active}
          </span>
        )}
      </button>
      {overview ? (
        <Suspense fallback={null}>
          <AiChatPanel
            open={open}
            onClose={() => panel.setOpen(false)}
            ownerPath={ownerPath}
            sourceDocuments={sourcePaths.filter((path) => path !== ownerPath).map((path) => ({ path }))}
            onOpenTranscript={onOpenTranscript}
            conversationRequest={conversationRequest}
            draftRequest={draftRequest}
            overviewDocuments={overview.documents}
            overviewProjects={overview.projects}
            onOpenConversation={(path, id) => void openConversation(path, id)}
            onOpenJob={(job) => void openJob(job)}
            getCanvasContext={() => (ownerPath ? canvas.context(ownerPath) : null)}
            onOpenCanvas={canvas.open}
            onSaveResult={onSaveResult}
            onOpenSource={onOpenSource}
            onSelectionChange={panel.rememberChoice}
            {...services}
          />
        </Suspense>
      ) : null}
    </>
  );
}
