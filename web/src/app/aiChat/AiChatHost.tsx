// The round AI chat button and the chat panel it opens on the current
// document. The panel stays mounted once opened, so closing it leaves its
// runs going.
import { Suspense, useState } from "react";
import { lazyWithPreload } from "../../ui";
import type { AiChatPanelProps } from "../../views/aiChat";
import type { ChatServices } from "./chatServices";

const AiChatPanel = lazyWithPreload<AiChatPanelProps>(() => import("../../views/aiChat").then((module) => ({ default: module.AiChatPanel })));

export function AiChatHost({ chat, activeFile }: { chat: ChatServices; activeFile: string | null }) {
  const [open, setOpen] = useState(false);
  const [opened, setOpened] = useState(false);
  const ownerPath = activeFile !== null && /\.(md|markdown)$/i.test(activeFile) ? activeFile : null;
  return (
    <>
      <button
        type="button"
        className="ai-chat-button"
        aria-label="AI chat"
        title="AI chat"
        aria-pressed={open}
        onPointerEnter={() => void AiChatPanel.preload().catch(() => undefined)}
        onClick={() => {
          setOpened(true);
          setOpen((shown) => !shown);
        }}
      >
        AI
      </button>
      {opened ? (
        <Suspense fallback={null}>
          <AiChatPanel open={open} onClose={() => setOpen(false)} ownerPath={ownerPath} {...chat} />
        </Suspense>
      ) : null}
    </>
  );
}
