// What an outside MCP client runs to reach this app, as the core tells it:
// the executable with its arguments, and the socket they name.

export interface McpConnection {
  /** The command line to paste into a shell or a client's settings. */
  commandLine: string;
  socketPath: string;
}

// Words made only of these need no quoting in a POSIX shell.
const PLAIN_WORD = /^[A-Za-z0-9_@%+=:,./-]+$/;

/** One shell word: as it is when plain, else single-quoted with its quotes escaped. */
export function shellWord(word: string): string {
  return PLAIN_WORD.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
}

export function asMcpConnection(value: unknown): McpConnection | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  const args = Array.isArray(v.args) && v.args.every((a) => typeof a === "string") ? (v.args as string[]) : null;
  if (typeof v.command !== "string" || v.command === "" || !args || typeof v.socketPath !== "string" || v.socketPath === "") return null;
  return { commandLine: [v.command, ...args].map(shellWord).join(" "), socketPath: v.socketPath };
}
