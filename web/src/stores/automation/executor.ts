// Runs one tool call: the guard, the argument parse, the tool, and a plain
// JSON copy of its answer. The guard runs before the tool and after every
// step the service awaits, so a call that outlives its request, its deadline
// or the switch that allowed it stops before it writes.
import { archiveTools } from "./archiveTools";
import { isToolName, toolArguments } from "./catalogue";
import { creativeTools } from "./creativeTools";
import { documentTools } from "./documentTools";
import { fail } from "./errors";
import { itemTools } from "./itemTools";
import type { AutomationWorkspaceService, RequestOrigin, ToolCallContext } from "./service";
import type { ToolName } from "./toolSchemas";

export interface ExecuteOptions {
  signal?: AbortSignal;
  /** Milliseconds since the epoch. */
  deadline?: number;
  /** False once the chat request the call came from has ended. */
  isActive?: () => boolean;
  origin?: RequestOrigin;
  now?: () => number;
  idFactory?: () => string;
}

export interface ToolExecutor {
  execute(tool: string, args: unknown, options?: ExecuteOptions): Promise<unknown>;
}

type Handler = (args: never, ctx: ToolCallContext) => Promise<unknown>;

export function createGuard(service: AutomationWorkspaceService, options: ExecuteOptions): () => void {
  const now = options.now ?? Date.now;
  return () => {
    if (!service.isEnabled()) fail("disabled", "Velmar MCP is disabled.");
    if (options.signal?.aborted) fail("cancelled", "The MCP request was cancelled.");
    if (options.isActive && !options.isActive()) fail("cancelled", "The originating AI request ended. Nothing more may be changed.");
    const deadline = options.deadline;
    if (deadline !== undefined && (!Number.isFinite(deadline) || now() >= deadline)) fail("deadline_exceeded", "The MCP request deadline has expired.");
  };
}

export function toolExecutor(service: AutomationWorkspaceService): ToolExecutor {
  return {
    async execute(tool, rawArgs, options = {}) {
      const check = createGuard(service, options);
      check();
      if (!isToolName(tool)) fail("unknown_tool", `Unknown MCP tool: ${String(tool)}`);
      const name = tool as ToolName;
      const args = toolArguments(name, rawArgs);
      const clock = { now: options.now ?? Date.now, idFactory: options.idFactory ?? (() => crypto.randomUUID()) };
      const handlers: Record<ToolName, Handler> = {
        ...documentTools(service),
        ...itemTools(service, clock),
        ...archiveTools(service, clock.now),
        ...creativeTools(service),
      };
      const ctx: ToolCallContext = { check, ...(options.signal ? { signal: options.signal } : {}), ...(options.origin ? { origin: options.origin } : {}) };
      const result = await handlers[name](args as never, ctx);
      check();
      return result === undefined ? null : JSON.parse(JSON.stringify(result));
    },
  };
}
