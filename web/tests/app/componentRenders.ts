// Counts the components React draws, by name, through the hook its developer
// tools use: a component counts in a commit when it did work there and is not
// the same fiber the previous commit left in place. Install it before
// react-dom is loaded (from `vi.hoisted`).

interface Fiber {
  tag: number;
  flags: number;
  type: unknown;
  child: Fiber | null;
  sibling: Fiber | null;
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
  /** Counts from now on, afresh. */
  start(): void;
  /** The counts since `start`, by component name. */
  stop(): Map<string, number>;
}

export function installComponentRenders(): ComponentRenders {
  let counting: Map<string, number> | null = null;
  let previous = new WeakSet<Fiber>();
  (globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: unknown }).__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    inject: () => 1,
    onCommitFiberUnmount: () => undefined,
    onCommitFiberRoot: (_renderer: number, root: { current: Fiber }) => {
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
    },
  };
  return {
    start: () => void (counting = new Map()),
    stop: () => {
      const counts = counting ?? new Map<string, number>();
      counting = null;
      return counts;
    },
  };
}
