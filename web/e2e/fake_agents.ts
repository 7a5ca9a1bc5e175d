// The project's fake agent programs on PATH for the real app: one script
// answering as each tool by its name, steered by a scenario file, logging
// every start (arguments, standard input) to a file.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot, until, type AppHome, type AppSession } from "./app_session";

const SCRIPT = join(repoRoot, "native/tests/agents/fake_agent/fake-agent.mjs");
const VERSIONS: Record<string, string> = { codex: "codex-cli 0.155.0", claude: "2.1.248 (Claude Code)" };

export interface FakeAgents {
  env: Record<string, string>;
  /** Files named here let held runs finish. */
  holdDir: string;
  scenario(value: Record<string, unknown>): void;
  /** Every start of a fake program, oldest first. */
  starts(): { program: string; pid: number; args: string[]; cwd: string; stdin: string }[];
  release(name: string): void;
  /** Installs one more program while the app runs, as a user installs a tool later. */
  install(program: string): void;
}

/** Installs the fake programs named in `programs` for one app home. */
export function installFakeAgents(home: AppHome, programs: string[] = ["claude"]): FakeAgents {
  const root = join(home.home, "fake-agents");
  const bin = join(root, "bin");
  const holdDir = join(root, "hold");
  for (const dir of [bin, holdDir, join(root, "versions")]) mkdirSync(dir, { recursive: true });
  const scenarioPath = join(root, "scenario.json");
  const logPath = join(root, "log.jsonl");
  const install = (program: string) => {
    const versionFile = join(root, "versions", program);
    writeFileSync(versionFile, `${VERSIONS[program] ?? "0.0.0"}\n`);
    // The version answer comes straight from a file: starting node may take
    // longer than the discovery probe allows on a loaded machine.
    writeFileSync(join(bin, program), `#!/bin/sh\n[ "$1" = --version ] && exec cat ${versionFile}\nexec ${process.execPath} ${SCRIPT} ${program} "$@"\n`);
    chmodSync(join(bin, program), 0o755);
  };
  programs.forEach(install);
  const scenario = (value: Record<string, unknown>) => writeFileSync(scenarioPath, JSON.stringify({ holdDir, ...value }));
  scenario({});
  return {
    env: { PATH: `${bin}:/usr/bin:/bin`, VELMAR_FAKE_SCENARIO: scenarioPath, VELMAR_FAKE_LOG: logPath },
    holdDir,
    scenario,
    install,
    starts: () =>
      existsSync(logPath)
        ? readFileSync(logPath, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
        : [],
    release: (name) => writeFileSync(join(holdDir, name), ""),
  };
}

/**
 * Chooses the chat panel's provider once, after the installed clients are
 * listed and the document's chats are loaded (New chat is enabled then): a
 * scripted change is read by the page after the events' microtasks, so a
 * render of the panel's own load in between put the old value back before
 * the page read it. Chosen once only: a choice the page loses must fail the
 * caller's wait for the provider's name.
 */
export async function chooseChatProvider(session: AppSession, provider: string, ms: number): Promise<void> {
  const listed = `const el = document.querySelector(".ai-chat-provider-settings select");
    const checking = document.querySelector(".ai-chat-connection")?.textContent.includes("Checking") ?? true;
    const loaded = [...document.querySelectorAll(".ai-chat-header button")].some((b) => b.textContent === "New chat" && !b.disabled);
    return !!el && !el.disabled && !checking && loaded && [...el.options].some((o) => o.value === arguments[0]);`;
  await until(() => session.execute(listed, provider), `the installed clients listed with ${provider} and the chats loaded`, ms);
  await session.execute(
    `const el = document.querySelector(".ai-chat-provider-settings select");
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(el, arguments[0]);
    el.dispatchEvent(new Event("change", { bubbles: true }));`,
    provider,
  );
}
