// Time from pressing Send in the AI chat panel to the first streamed
// character shown, with the fake agent answering at once, against that
// agent's own start-to-first-byte when a shell starts it. Prints medians and
// their ratio; asserts nothing about speed.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { AppSession, makeAppHome, until, type AppHome } from "../e2e/app_session";
import { chooseChatProvider, installFakeAgents, type FakeAgents } from "../e2e/fake_agents";

const ROUNDS = 15;
const WAIT_MS = 45_000;

let home: AppHome;
let agents: FakeAgents;
let session: AppSession;

beforeAll(async () => {
  home = makeAppHome();
  agents = installFakeAgents(home);
  agents.scenario({ deltas: ["Hi"], reply: "Hi" });
  const library = join(home.home, "Documents", "Velmar");
  mkdirSync(library, { recursive: true });
  const plan = join(library, "Bench.md");
  writeFileSync(plan, "# Bench\n\nMeasured here.\n");
  session = await AppSession.start({ ...home.env, ...agents.env, VELMAR_MCP_ENABLED: "1" }, [plan]);
  // A click event on the round button, as the WebDriver click on that corner is not always delivered under load.
  await until(() => session.execute("const b = document.querySelector('.ai-chat-button'); b?.click(); return !!b;"), "the AI chat button", WAIT_MS);
  await until(async () => (await session.execute("return document.querySelector('.ai-chat-owner')?.textContent;")) === "Bench", "the panel on Bench.md", WAIT_MS);
  await chooseChatProvider(session, "anthropic", WAIT_MS);
}, 90_000);
afterAll(async () => session?.quit());

const middle = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;

// One send in the page: types the message, presses Send and resolves with
// the milliseconds until a new assistant reply shows text, once that run ended.
async function sendToFirstText(): Promise<number> {
  const shown = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const panel = document.querySelector(".ai-chat-panel");
     const replies = () => panel.querySelectorAll(".ai-chat-message--assistant .ai-chat-content");
     const before = replies().length;
     const field = panel.querySelector(".ai-chat-composer textarea");
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, "Say hi");
     field.dispatchEvent(new Event("input", { bubbles: true }));
     const start = performance.now();
     let shown = -1;
     const observer = new MutationObserver(() => {
       const all = replies();
       if (shown < 0 && all.length > before && all[all.length - 1].textContent !== "") shown = performance.now() - start;
       if (shown >= 0 && !panel.querySelector(".ai-chat-stop") && panel.querySelector(".ai-chat-send")) {
         observer.disconnect();
         done(shown);
       }
     });
     observer.observe(panel, { subtree: true, childList: true, characterData: true });
     setTimeout(() => done("stuck: " + panel.textContent), 20000);
     const send = () => {
       const button = panel.querySelector(".ai-chat-send");
       if (button && !button.disabled) button.click();
       else setTimeout(send, 5);
     };
     send();`,
  );
  if (typeof shown !== "number") throw new Error(String(shown));
  return shown;
}

// The fake agent started by a shell, as the core starts it: the time until
// its first byte of output.
function shellFirstByte(): Promise<number> {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    // In an empty folder, as the core's run folder is: the fake lists its working folder's files.
    const child = spawn("/bin/sh", ["-c", 'exec claude -p --output-format stream-json --verbose < "$0"', join(home.home, "prompt.json")], {
      cwd: join(home.home, "shell-run"),
      env: { ...process.env, ...agents.env },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let first = -1;
    child.stdout.on("data", () => {
      if (first < 0) first = performance.now() - start;
    });
    child.on("error", reject);
    child.on("close", () => (first < 0 ? reject(new Error("the fake agent wrote nothing")) : resolve(first)));
  });
}

it("measures send to first streamed character against the fake agent's first byte", async () => {
  mkdirSync(join(home.home, "shell-run"));
  writeFileSync(join(home.home, "prompt.json"), JSON.stringify({ conversation: [{ role: "user", content: "Say hi" }] }));
  await sendToFirstText();
  await shellFirstByte();
  const page: number[] = [];
  const shell: number[] = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    page.push(await sendToFirstText());
    shell.push(await shellFirstByte());
  }
  const [p, s] = [middle(page), middle(shell)];
  console.log(`AI chat send to first character: median ${p.toFixed(1)} ms; fake agent first byte from a shell: median ${s.toFixed(1)} ms; ratio ${(p / s).toFixed(2)}`);
}, 300_000);
