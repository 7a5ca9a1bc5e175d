// Counts the components React draws, by name, through the hook its developer
// tools use: a component counts in a commit when it did work there and is not
// the same fiber the previous commit left in place. React looks for the hook
// once, as react-dom loads, and the unit files share their worker's modules,
// so the setup file installs it once per worker before anything loads
// react-dom; a file then only starts and stops counting.

interface Fiber {
  tag: number;
  flags: number;
  type: unknown;
  child: Fiber | null;
  sibling: Fiber | null;
}

type CommitListener = (root: { current: Fiber }) => void;

interface RenderHook {
  supportsFiber: true;
  /** How many renderers (react-dom loads) reached the hook. */
  renderers: number;
  listener: CommitListener | null;
  inject(): number;
  onCommitFiberRoot(renderer: number, root: { current: Fiber }): void;
  onCommitFiberUnmount(): void;
}

const OURS = Symbol.for("velmar.renderHook");
const shared = globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: RenderHook & { [OURS]?: true } };

/** Installs the hook, once per worker; it must run before react-dom loads. */
export function installRenderHook(): void {
  if (shared.__REACT_DEVTOOLS_GLOBAL_HOOK__?.[OURS]) return;
  const hook: RenderHook & { [OURS]: true } = {
    [OURS]: true,
    supportsFiber: true,
    renderers: 0,
    listener: null,
    inject: () => (hook.renderers += 1),
    onCommitFiberRoot: (_renderer, root) => hook.listener?.(root),
    onCommitFiberUnmount: () => undefined,
  };
  shared.__REACT_DEVTOOLS_GLOBAL_HOOK__ = hook;
}

function installedHook(): RenderHook {
  const hook = shared.__REACT_DEVTOOLS_GLOBAL_HOOK__;
  if (!hook?.[OURS]) throw new Error("React's render hook is not installed: the unit setup file installs it before react-dom loads.");
  return hook;
}

/** A file's counting ends with it: later files' commits are not walked. */
export function stopCountingRenders(): void {
  const hook = shared.__REACT_DEVTOOLS_GLOBAL_HOOK__;
  if (hook?.[OURS]) hook.listener = null;
}

// Function, class, forward-ref and memo components; PerformedWork is flag 1.
const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]);
const PERFORMED_WORK = 1;

function nameOf(type: unknown): string {
  if (typeof type === "function") return (type as { displayName?: string }).displayName ?? type.name;
  if (typeof type === "object" && type !== null) {
    const { displayName, type: inner, render } = type as { displayName?: string; type?: unknown; render?: unknown };
    return displayName ?? nameOf(inner ?? render);
  }
  return "";
}

export interface ComponentRenders {
  /** Counts from now on, afresh; refuses when React never reached the hook, so a count of none means none. */
  start(): void;
  /** The counts since `start`, by component name. */
  stop(): Map<string, number>;
}

/** Follows every commit from now on, for this file; call it before the file draws anything. */
export function countComponentRenders(): ComponentRenders {
  const hook = installedHook();
  let counting: Map<string, number> | null = null;
  let previous = new WeakSet<Fiber>();
  hook.listener = (root) => {
    const committed = new WeakSet<Fiber>();
    const stack = [root.current];
    while (stack.length > 0) {
      const fiber = stack.pop()!;
      committed.add(fiber);
      if (counting && COMPONENT_TAGS.has(fiber.tag) && fiber.flags & PERFORMED_WORK && !previous.has(fiber)) {
        const name = nameOf(fiber.type);
        counting.set(name, (counting.get(name) ?? 0) + 1);
      }
      if (fiber.child) stack.push(fiber.child);
      if (fiber.sibling) stack.push(fiber.sibling);
    }
    previous = committed;
  };
  return {
    start: () => {
      if (hook.renderers === 0) throw new Error("react-dom never reached the render hook: it was loaded before the hook was installed.");
      counting = new Map();
    },
    stop: () => {
      const counts = counting ?? new Map<string, number>();
      counting = null;
      return counts;
    },
  };
}
