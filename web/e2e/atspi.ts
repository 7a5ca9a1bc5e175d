// Reads an app's windows through the accessibility bus of its session, as a
// screen reader would: names, roles, states and texts of its widgets, by
// `gdbus` calls with a bound on each. The app must run with the bridge on
// (NO_AT_BRIDGE unset or 0).
import { execFileSync } from "node:child_process";

export interface AccessibleNode {
  bus: string;
  path: string;
}

// The state bits of the accessibility interface this test reads.
const STATE_ENABLED = 8;
const STATE_SENSITIVE = 24;
// Where a web page's process puts the roots of its accessible trees.
const PAGE_ROOTS = "/org/a11y/webkit/accessible";

/** A string or object path out of gdbus's printed values: '…' or "…" (with a quote inside). */
function quoted(text: string): string[] {
  return [...text.matchAll(/(?:objectpath )?(?:'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)")/g)].map((m) =>
    (m[1] ?? m[2]).replace(/\\(.)/g, (_, c: string) => (c === "n" ? "\n" : c === "t" ? "\t" : c)),
  );
}

export class Accessibility {
  private readonly address: string;

  constructor(private readonly env: NodeJS.ProcessEnv) {
    const out = this.gdbus(["--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"]);
    this.address = quoted(out)[0];
  }

  private gdbus(args: string[]): string {
    return execFileSync("gdbus", ["call", "--timeout", "5", ...args], { env: this.env, encoding: "utf8", timeout: 10_000 });
  }

  private call(node: AccessibleNode, method: string, ...args: string[]): string {
    return this.gdbus(["--address", this.address, "--dest", node.bus, "--object-path", node.path, "--method", method, "--", ...args]);
  }

  children(node: AccessibleNode): AccessibleNode[] {
    const parts = quoted(this.call(node, "org.a11y.atspi.Accessible.GetChildren"));
    const out: AccessibleNode[] = [];
    for (let i = 0; i + 1 < parts.length; i += 2) out.push({ bus: parts[i], path: parts[i + 1] });
    return out;
  }

  name(node: AccessibleNode): string {
    return quoted(this.call(node, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible", "Name"))[0] ?? "";
  }

  role(node: AccessibleNode): string {
    return quoted(this.call(node, "org.a11y.atspi.Accessible.GetRoleName"))[0] ?? "";
  }

  text(node: AccessibleNode): string {
    return quoted(this.call(node, "org.a11y.atspi.Text.GetText", "0", "-1"))[0] ?? "";
  }

  /** Whether the widget takes input: both enabled and sensitive. */
  enabled(node: AccessibleNode): boolean {
    const words = [...this.call(node, "org.a11y.atspi.Accessible.GetState").replace(/uint32/g, "").matchAll(/\d+/g)].map((m) => Number(m[0]));
    const bit = (n: number) => ((words[Math.floor(n / 32)] ?? 0) >>> n % 32) & 1;
    return bit(STATE_ENABLED) === 1 && bit(STATE_SENSITIVE) === 1;
  }

  /** The labels and then the buttons of the first alert window on this bus; null while none shows. */
  alertTexts(): string[] | null {
    const alert = this.windows().find((node) => this.role(node) === "alert");
    return alert ? [...this.names(alert, "label"), ...this.names(alert, "push button")] : null;
  }

  /** The top-level windows of every app on this bus. */
  windows(): AccessibleNode[] {
    const apps = this.children({ bus: "org.a11y.atspi.Registry", path: "/org/a11y/atspi/accessible/root" });
    return apps.flatMap((app) => {
      try {
        return this.children(app);
      } catch {
        return []; // an app that left meanwhile
      }
    });
  }

  /**
   * The roots of the web pages on this bus: each page's process offers its
   * own tree under its own name, which the window's tree does not reach.
   */
  pages(): AccessibleNode[] {
    const names = quoted(this.gdbus(["--address", this.address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"]));
    return names
      .filter((name) => name.includes(".WebProcess-"))
      .flatMap((bus) => {
        const tree = execFileSync("gdbus", ["introspect", "--address", this.address, "--dest", bus, "--object-path", PAGE_ROOTS], { env: this.env, encoding: "utf8", timeout: 10_000 });
        return [...tree.matchAll(/^\s*node (\w+) \{/gm)].map((m) => ({ bus, path: `${PAGE_ROOTS}/${m[1]}` }));
      });
  }

  /** The names of every node beneath `root` with role `role` (at most `limit` nodes looked at), in tree order. */
  names(root: AccessibleNode, role: string, limit = 400): string[] {
    const out: string[] = [];
    this.find(root, (node) => {
      if (this.role(node) === role) out.push(this.name(node));
      return false;
    }, limit);
    return out;
  }

  /** The first node beneath `root` (depth first, at most `limit` nodes looked at) that `match` accepts. */
  find(root: AccessibleNode, match: (node: AccessibleNode) => boolean, limit = 400): AccessibleNode | null {
    const stack = [root];
    for (let seen = 0; stack.length && seen < limit; seen++) {
      const node = stack.pop()!;
      if (match(node)) return node;
      stack.push(...this.children(node).reverse());
    }
    return null;
  }
}
