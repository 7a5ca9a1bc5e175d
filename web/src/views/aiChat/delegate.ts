// Sending a reviewed delegation: the parent is checked again, the child
// chat is created with the prompt as its draft, linked from the parent, and
// its first message queued. Once the child exists, a failure still leaves
// the user a way to open it.
import type { ConversationRef, ConversationStore } from "../../stores/conversations";
import type { ChatRunManager } from "../../stores/chatRuns";
import { DELEGATION_TEXTS, delegationPrompt, referencePath, withChild, type DelegationPlan } from "./delegation";
import type { Choice } from "./ProviderBar";

/** A failure after the child was saved: it can still be opened. */
export class SavedChildError extends Error {
  constructor(message: string, readonly child: ConversationRef) {
    super(message);
  }
}

export interface DelegateDeps {
  conversations: Pick<ConversationStore, "current" | "create" | "update" | "resolveOwnerPath">;
  runs: Pick<ChatRunManager, "enqueue">;
}

export async function delegate(deps: DelegateDeps, parentRef: ConversationRef, plan: DelegationPlan, choice: Choice): Promise<ConversationRef> {
  const { conversations } = deps;
  const parent = conversations.current(parentRef);
  const current = parent.conversation;
  if (parentRef.documentId !== plan.parentDocumentId || !current || current.id !== plan.parentConversationId || parent.readonly || current.archived) {
    throw new Error(DELEGATION_TEXTS.parentChanged);
  }
  if (delegationPrompt(current, plan.brief, plan.decisions, plan.sources) !== plan.prompt) throw new Error(DELEGATION_TEXTS.contextChanged);

  const ownerPath = conversations.resolveOwnerPath(parentRef);
  const created = await conversations.create(ownerPath, plan.title, { draft: plan.prompt, ...choice });
  const child: ConversationRef = { ownerDocumentId: created.ownerDocumentId, documentId: created.documentId };
  const childId = created.conversation!.id;
  try {
    await conversations.update(child, (c) => {
      c.delegation = {
        version: 1,
        parent: { id: current.id, path: referencePath(current.id) },
        brief: plan.brief,
        decisions: plan.decisions,
        sources: plan.sources.map((source) => ({ label: source.title })),
      };
    });
    await conversations.update(parentRef, (c) => {
      if (c.id !== current.id || c.archived) throw new Error(DELEGATION_TEXTS.linkParentChanged);
      c.delegatedChildren = withChild(c, { id: childId, path: referencePath(childId) });
    });
  } catch {
    throw new SavedChildError(
      `The child conversation is saved at ${created.path}, but its parent link could not be saved. Open the child to review or send its retained draft; nothing was sent.`,
      child,
    );
  }
  try {
    await deps.runs.enqueue({ ref: child, provider: choice.provider, model: choice.model, text: plan.prompt, effort: choice.effort });
  } catch (failure) {
    // Saved and linked, but not sent: the child keeps its draft to open.
    throw new SavedChildError(failure instanceof Error ? failure.message : String(failure), child);
  }
  return child;
}
