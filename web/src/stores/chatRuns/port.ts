// What the run manager asks of the core: the agents' status, one run, its
// cancellation, sign-in, the automation switch and the two event streams.
// Tests swap in a fake; the page uses the native adapter in the app.
import type { ConversationEffort, ConversationProvider } from "../../model/conversations";

export interface RunOwner {
  ownerDocumentId: string;
  documentId: string;
  conversationId: string;
  ownerPath: string;
  conversationPath: string;
}

export interface ProviderModel {
  id: string;
  label: string;
  efforts?: string[];
}

export interface ProviderStatus {
  provider: ConversationProvider;
  installed: boolean;
  loginCommand?: string;
  modelCatalogueNote?: string;
  capabilities?: { streaming?: boolean };
  models?: ProviderModel[];
  [extra: string]: unknown;
}

export interface AgentStatus {
  providers: ProviderStatus[];
  supported: boolean;
}

export interface AutomationState {
  enabled: boolean;
  ready: boolean;
  epoch: number;
}

export interface RunRequest {
  provider: ConversationProvider;
  model: string | null;
  prompt: string;
  requestId: string;
  owner: RunOwner;
  effort?: ConversationEffort;
  profile?: "coding";
  projectToken?: string;
}

export interface RunResult {
  text: string;
  continuation?: "native" | "history";
}

export interface RunEvent {
  requestId: string;
  owner: RunOwner;
  sequence: number;
  kind: "delta" | "activity";
  text: string;
}

export type Unsubscribe = () => void;

export interface ChatRunPort {
  status(): Promise<AgentStatus>;
  run(request: RunRequest): Promise<RunResult>;
  cancel(requestId: string): Promise<unknown>;
  login(provider: ConversationProvider): Promise<unknown>;
  automationStatus(): Promise<AutomationState>;
  setAutomationEnabled(enabled: boolean): Promise<AutomationState>;
  onAutomationStatus(listener: (status: AutomationState) => void): Promise<Unsubscribe>;
  /** Payloads arrive unchecked; the manager checks each. */
  onRunEvent(listener: (event: unknown) => void): Promise<Unsubscribe>;
}
