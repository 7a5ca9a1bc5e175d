import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, processEnded, seedGrantedWorkspace, sleep, until, velmarBinary, type AppHome } from "./app_session";
import { editorText } from "./document_editor";
import { reloadPage } from "./layout_library";


// Collects events of one name into window.__e2eEvents[name].
async function collectEvents(session: AppSession, event: string): Promise<void> {
  await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const I = window.__VELMAR_INTERNALS__;
     const name = arguments[0];
     window.__e2eEvents = window.__e2eEvents || {};
     window.__e2eEvents[name] = [];
     const handler = I.transformCallback((e) => window.__e2eEvents[name].push(e));
     I.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler }).then(done, done);`,
    event,
  );
}

const collected = (session: AppSession, event: string): Promise<any[]> =>
  session.execute("return (window.__e2eEvents || {})[arguments[0]] || [];", event);

describe("the shell and its command bridge", () => {
  let home: AppHome;
  let marker: string;
  let session: AppSession;
  let workspace: string;

  beforeAll(async () => {
    home = makeAppHome();
    workspace = seedGrantedWorkspace(home, "velmar-shell-");
    marker = join(mkdtempSync(join(tmpdir(), "velmar-smoke-")), "marker");
    session = await AppSession.start({ ...home.env, VELMAR_RELEASE_SMOKE_MARKER: marker });
  }, 90000);
  afterAll(async () => session?.quit());

  it("writes the release smoke marker once the interface has loaded", async () => {
    await until(() => existsSync(marker), "the smoke marker");
    expect(readFileSync(marker, "utf8")).toBe("com.velmar.app");
    expect(await session.invoke("release_smoke_probe")).toEqual({
      err: { code: "already_exists", path: realpathSync(marker) },
    });
  });

  it("answers commands called from the page", async () => {
    expect(await session.invoke("menu_set_recording", { recording: false })).toEqual({ ok: null });
    expect(await session.invoke("take_pending_open_paths")).toEqual({ ok: { paths: [], dropped: 0 } });
  });

  // A main-thread command's body past its bound is refused by its size
  // alone, whatever it holds, before any of it is parsed on the window's
  // thread; the same command with ordinary arguments still answers, and a
  // worker command takes a body of that size.
  it("refuses oversized arguments of a main-thread command before parsing them", async () => {
    const limit = { code: "limit_reached", limit: "arguments of authorization_status are limited to 1048576 bytes" };
    const long = "/" + "x".repeat(1 << 20);
    expect(await session.invoke("authorization_status", { path: long, role: "workspace" })).toEqual({ err: limit });
    // An undeclared key would never reach the command; its size still counts.
    expect(await session.invoke("authorization_status", { path: "/tmp", role: "workspace", pad: "y".repeat(1 << 20) })).toEqual({ err: limit });
    expect(await session.invoke("authorization_status", { path: "/tmp", role: "workspace" })).toHaveProperty("ok");
    expect(await session.invoke("path_exists_v2", { path: long })).not.toEqual({ err: expect.objectContaining({ code: "limit_reached" }) });
  });

  // Small commands go as script messages, large bodies by fetch: an undeclared
  // key never reaches the command, so padding moves a call to the other way.
  it("answers a command alike whichever way it is sent", async () => {
    // A large text is answered as its own bytes.
    writeFileSync(join(workspace, "Ways.md"), "# Ways\n");
    writeFileSync(join(workspace, "Long.md"), "z".repeat(200_000));
    const pad = "p".repeat(70_000);
    const reads = [{ path: join(workspace, "Ways.md") }, { path: join(workspace, "Long.md") }, { path: join(workspace, "Missing.md") }, {}];
    for (const args of reads) {
      const small = await session.invoke("read_text_file_with_revision", args);
      expect(await session.invoke("read_text_file_with_revision", { ...args, pad })).toEqual(small);
    }
    const longRead = await session.invoke("read_text_file_with_revision", reads[1]);
    expect(longRead, JSON.stringify(longRead).slice(0, 300)).toHaveProperty("ok");
    expect((longRead.ok as { text: string }).text).toHaveLength(200_000);
    expect(await session.invoke("no_such_command", {})).toEqual(await session.invoke("no_such_command", { pad }));
  });

  it.each([
    ["a script message", `window.webkit.messageHandlers.velmarInvoke.postMessage("wrong-key\\nmenu_set_recording\\n{\\"recording\\":false}")`],
    [
      "a fetch",
      `fetch("velmar-ipc://localhost/menu_set_recording", { method: "POST", headers: { "Content-Type": "application/json", "X-Velmar-Invoke-Key": "wrong-key" }, body: "{}" })`,
    ],
  ])("refuses a command sent as %s without this launch's invoke key", async (_, send) => {
    const logged = () => session.errorOutput.join("").split("dropped a command request with a wrong invoke key from webview main").length;
    const before = logged();
    const outcome = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       ${send}.then((r) => done({ answered: typeof r === "string" ? r : r.status }), (e) => done({ refused: String(e && e.message || e) }));`,
    );
    expect(outcome).toHaveProperty("refused");
    await until(() => logged() > before, "the refusal in the log");
  });

  it.each([
    [
      "read_text_file_with_revision",
      {},
      "invalid args `path` for command `read_text_file_with_revision`: command read_text_file_with_revision missing required key path",
    ],
    [
      "read_text_file_with_revision",
      { path: null },
      "invalid args `path` for command `read_text_file_with_revision`: invalid type: null, expected a string",
    ],
    [
      "menu_set_recording",
      { recording: "yes" },
      'invalid args `recording` for command `menu_set_recording`: invalid type: string "yes", expected a boolean',
    ],
  ])("reports the argument failure of %s %j exactly", async (name, args, text) => {
    expect(await session.invoke(name, args)).toEqual({ err: text });
  });

  it.each(["Read_text_file_with_revision", "read_text_file_with_revisio", "", "browser_find", "no_such_command"])(
    "refuses %s, which the permission table does not grant",
    async (name) => {
      expect(await session.invoke(name, {})).toEqual({ err: `Command ${name} not allowed by ACL` });
    },
  );

  // A request that does not carry this launch's invoke key gets no answer of
  // any command: its fetch fails, the command does not run, and one line says
  // which web view sent it without repeating any key.
  it("drops a command request without the launch's invoke key", async () => {
    const wrongKey = "not-this-launch-key";
    const outcome = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       fetch("velmar-ipc://localhost/release_smoke_probe", {
         method: "POST",
         headers: { "Content-Type": "application/json", "X-Velmar-Invoke-Key": arguments[0] },
         body: "{}",
       }).then((r) => done("answered " + r.status), (e) => done("failed: " + String(e)));`,
      wrongKey,
    );
    expect(outcome).toMatch(/^failed: /);
    const line = "Velmar: dropped a command request with a wrong invoke key from webview main\n";
    await until(() => session.errorOutput.join("").includes(line), "the dropped request's line");
    expect(session.errorOutput.join("")).not.toContain(wrongKey);
  });

  it("answers a command of an area not in this build with unsupported", async () => {
    expect(await session.invoke("publication_check_connection", {})).toEqual({
      err: { code: "unsupported", message: "publication_check_connection is not available in this build" },
    });
  });

  it("delivers events through the page's callbacks, naming their sender", async () => {
    await collectEvents(session, "browser://controls-context");
    await session.invoke("plugin:event|emit_to", {
      target: { kind: "Webview", label: "main" },
      event: "browser://controls-context",
      payload: { n: 1 },
    });
    const events = await until(async () => {
      const got = await collected(session, "browser://controls-context");
      return got.length ? got : null;
    }, "the event");
    expect(events).toEqual([
      { event: "browser://controls-context", id: expect.any(Number), payload: { n: 1 }, source: "main" },
    ]);
  });

  it("never hands a page's callback what the page before it listened for", async () => {
    // A page being replaced can still register a listener once the next page
    // has begun loading: the core then holds the old page's callback number.
    const late = await session.execute(
      `const I = window.__VELMAR_INTERNALS__;
       for (let i = 0; i < 100; i++) I.unregisterCallback(I.transformCallback(() => undefined));
       return I.transformCallback(() => undefined);`,
    );
    await reloadPage(session);
    expect(await session.invoke("plugin:event|listen", { event: "browser://controls-context", target: { kind: "Any" }, handler: late })).toMatchObject({ ok: expect.any(Number) });
    // This page's own callbacks, numbered past the old page's.
    await session.execute(
      `const I = window.__VELMAR_INTERNALS__;
       window.__strayCalls = [];
       for (let i = 0; i < 2000; i++) I.transformCallback((e) => window.__strayCalls.push(e));`,
    );
    await collectEvents(session, "browser://controls-context");
    await session.invoke("plugin:event|emit_to", { target: { kind: "Webview", label: "main" }, event: "browser://controls-context", payload: { n: 2 } });
    // Both listeners are called in one delivery: once this page's own has its
    // event, the old page's listener has had its turn too.
    await until(async () => (await collected(session, "browser://controls-context")).length > 0, "the event");
    expect(await session.execute("return window.__strayCalls;")).toEqual([]);
  });

  it("refuses events a page may not send, so that no page can pose as the core", async () => {
    for (const event of ["e2e-ping", "browser://trust-app", "open-paths-requested"]) {
      expect(await session.invoke("plugin:event|emit_to", { target: { kind: "Any" }, event, payload: null })).toEqual({
        err: `The web view main may not send ${event}`,
      });
    }
  });

  it("takes the files of a second launch and lets that launch end", async () => {
    await collectEvents(session, "open-paths-requested");
    const note = join(home.home, "Note.md");
    writeFileSync(note, "# Note\n");
    const missing = join(home.home, "Missing.md");
    const second = spawnSync(velmarBinary, [note, "--unknown-switch", missing], {
      env: { ...process.env, ...home.env },
      timeout: 20000,
      encoding: "utf8",
    });
    expect(second.status).toBe(0);
    // The launch the user typed names what it does not open.
    const notOpening = `Velmar: not opening ${missing}: no Markdown file (.md or .markdown) by that name\n`;
    expect(second.stderr).toContain(notOpening);
    const events = await until(async () => {
      const got = await collected(session, "open-paths-requested");
      return got.length ? got : null;
    }, "open-paths-requested");
    expect(events[0].payload).toEqual({ paths: [realpathSync(note)], source: "os_open", dropped: 0 });
    expect(events[0].source).toBe("core");
    // The running instance, whose output that user does not see, wrote
    // what it had to say before it sent the event: nothing of the file.
    expect(session.errorOutput.join("")).not.toContain(notOpening);
    // The interface takes the queued paths itself once it is told.
    await until(
      async () => {
        const taken = (await session.invoke("take_pending_open_paths")).ok as { paths: string[] } | undefined;
        return taken?.paths.length === 0;
      },
      "the interface to take the queued paths",
    );
    // The file lives outside the library: handing it over granted it.
    const read = await session.invoke("read_text_file_with_revision", { path: realpathSync(note) });
    expect(read.err).toBeUndefined();
    expect((read.ok as { text: string }).text).toBe("# Note\n");
  });

  it("lets the browser's control strip call only its own commands", async () => {
    const main = await session.command("GET", "/window");
    const created = await session.command("POST", "/window/new", { type: "window" });
    await session.command("POST", "/window", { handle: created.handle });
    try {
      await session.waitForBridge();
      expect(await session.invoke("read_text_file_with_revision", { path: "/tmp/x.md" })).toEqual({
        err: "Command read_text_file_with_revision not allowed by ACL",
      });
      // Its own command passes the ACL and reaches the browser, which has no page yet.
      expect(await session.invoke("browser_back")).toEqual({ err: "The browser is not open" });
    } finally {
      await session.command("POST", "/window", { handle: main });
    }
  });

  // Last: it ends this session. Every test's app ends this way, and one that
  // stayed open would be killed only after a wait.
  it("closes its window and exits when the driver ends the session", async () => {
    const [app] = appProcessIds(session.home);
    expect(app).toBeGreaterThan(0);
    // The driver may then report a window the app already closed.
    await session.command("DELETE", "").catch(() => undefined);
    await processEnded(app);
  });
});

describe("a file named at launch", () => {
  it("opens a Markdown file that lives outside the library", async () => {
    const home = makeAppHome();
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-outside-")));
    const path = join(outside, "Loose.md");
    writeFileSync(path, "# Loose\n\nfound outside\n");
    const session = await AppSession.start(home.env, [path]);
    try {
      await until(async () => (await editorText(session))?.includes("found outside"), "the editor to show Loose.md", 60000);
    } finally {
      await session.quit();
    }
  });
});

describe("files named at launch", () => {
  it("opens three Markdown files in the order they were named: the last stays current, each joins Recent", async () => {
    const home = makeAppHome();
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-named-")));
    const paths = ["First", "Second", "Third"].map((name) => {
      const path = join(outside, `${name}.md`);
      writeFileSync(path, `# ${name}\n\nthe ${name.toLowerCase()} one\n`);
      return path;
    });
    const session = await AppSession.start(home.env, paths);
    try {
      await until(async () => (await editorText(session))?.includes("the third one"), "the editor to show Third.md", 60000);
      const recent = () => session.execute("return [...document.querySelectorAll('.sidebar-list--recent .sidebar-list__row')].map((r) => r.dataset.listPath);");
      await until(async () => JSON.stringify(((await recent()) as string[]).slice(0, 3)) === JSON.stringify([...paths].reverse()), "Recent with Third, Second and First", 30000)
        .catch(async (error) => {
          throw new Error(`${error.message}; Recent lists ${JSON.stringify(await recent())}`);
        });
      expect(await editorText(session)).toContain("the third one");
    } finally {
      await session.quit();
    }
  }, 120000);
});

const xdotool = (...args: string[]) => {
  const r = spawnSync("xdotool", args, { encoding: "utf8", timeout: 20000 });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
};

const procStat = (pid: string) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
};
const procParent = (pid: string) => {
  try {
    return Number(procStat(pid)[1]);
  } catch {
    return -1; // ended while we looked
  }
};
const procName = (pid: string) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};

// The web content processes the app started itself (WebKitGTK names them
// WebKitWebProcess, cut to 15 characters in comm).
function webProcessesOf(app: number): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry) && procParent(entry) === app && procName(entry) === "WebKitWebProces")
    .map(Number);
}

describe("a web content process that ends", () => {
  // The driver gives up its session when the page's process ends, so what
  // the page does afterwards is seen from outside: the reloaded page asks
  // for the smoke marker again, and the user quits it with the keyboard.
  it("is reported, its page loaded again and answered, and the app still quits", async () => {
    const home = makeAppHome();
    const marker = join(mkdtempSync(join(tmpdir(), "velmar-smoke-")), "marker");
    const session = await AppSession.start({ ...home.env, VELMAR_RELEASE_SMOKE_MARKER: marker });
    try {
      const [app] = appProcessIds(session.home);
      await until(() => existsSync(marker), "the first page's smoke marker");
      rmSync(marker);
      const [web] = await until(() => {
        const found = webProcessesOf(app);
        return found.length ? found : null;
      }, "the app's web content process");
      process.kill(web!, "SIGKILL");
      await until(
        () => session.errorOutput.join("").includes("Velmar: Web Content process terminated; reloading webview main\n"),
        "the report of the ended web content process",
      );
      await until(() => existsSync(marker), "the reloaded page to call the core", 60000);
      expect(webProcessesOf(app)).not.toContain(web);
      const window = xdotool("search", "--sync", "--all", "--onlyvisible", "--pid", String(app), "--name", "^Velmar$").split("\n")[0]!;
      xdotool("windowfocus", "--sync", window);
      xdotool("key", "--delay", "50", "--repeat", "30", "ctrl+q");
      await processEnded(app);
    } finally {
      await session.quit();
    }
  });
});

describe("hold-to-quit", () => {
  let session: AppSession;

  beforeAll(async () => {
    session = await AppSession.start(makeAppHome().env);
  }, 90000);
  afterAll(async () => session?.quit());

  it("hints on a tap of Ctrl+Q and quits when it is held", async () => {
    await collectEvents(session, "quit-hold-hint");
    // This test's own window: another test's app may still be closing.
    const [app] = appProcessIds(session.home);
    const window = xdotool("search", "--sync", "--all", "--onlyvisible", "--pid", String(app), "--name", "^Velmar$").split("\n")[0];
    xdotool("windowfocus", "--sync", window);
    xdotool("key", "ctrl+q");
    await until(async () => (await collected(session, "quit-hold-hint")).length > 0, "quit-hold-hint");
    await sleep(800);
    // Key repeats arrive as presses well under the 700 ms gap, for 1.5 s.
    xdotool("key", "--delay", "50", "--repeat", "30", "ctrl+q");
    await until(
      async () => !(await session.execute("return 1;").then(() => true, () => false)),
      "the application to quit",
    );
  });
});

describe("the menu bar", () => {
  // The window's own menu bar, above the page: its first item opens the
  // Velmar menu, whose last item is "Quit Velmar".
  it("quits at once when Quit Velmar is chosen with the pointer", async () => {
    const session = await AppSession.start(makeAppHome().env, [], { windowManager: true });
    try {
      await session.waitForBridge();
      const [app] = appProcessIds(session.home);
      const windows = () => xdotool("search", "--onlyvisible", "--pid", String(app)).split("\n").filter(Boolean);
      const geometry = (id: string) => {
        const fields = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")));
        return { x: Number(fields.X), y: Number(fields.Y), width: Number(fields.WIDTH), height: Number(fields.HEIGHT) };
      };
      const [main] = await until(() => (windows().length ? windows() : null), "the app's window");
      xdotool("windowactivate", "--sync", main!);
      // The page fills the window below the bar, at the configured size.
      expect(await session.execute("return [innerWidth, innerHeight];")).toEqual([1200, 800]);
      const bar = geometry(main!).height - (await session.execute("return Math.round(innerHeight * devicePixelRatio);"));
      expect(bar).toBeGreaterThan(10);
      xdotool("mousemove", "--window", main!, "--sync", "20", String(Math.round(bar / 2)));
      xdotool("click", "1");
      const menu = await until(() => windows().find((id) => id !== main && geometry(id).height > 100), "the Velmar menu");
      const box = geometry(menu);
      xdotool("mousemove", "--sync", String(box.x + 40), String(box.y + box.height - 12));
      xdotool("click", "1");
      // A hint instead would leave the app open: one activation never completes a hold.
      await processEnded(app);
    } finally {
      await session.quit();
    }
  });
});

describe("a second process that reaches setup", () => {
  // Its own run folder keeps it from handing over to the holder, as when
  // the two disagree about where the run folder is.
  it("stops with the lock error naming the lock file, and leaves the lock and its holder alone", async () => {
    const home = makeAppHome();
    const config = join(home.env.XDG_CONFIG_HOME!, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    const lock = join(config, ".instance.lock");
    writeFileSync(lock, "left by an earlier run", { mode: 0o600 });
    const holder = spawn("flock", ["--nonblock", lock, "sleep", "60"], { stdio: "ignore" });
    try {
      // flock(1) runs its command only once it holds the lock.
      await until(() => readdirSync("/proc").some((p) => /^\d+$/.test(p) && procParent(p) === holder.pid && procName(p) === "sleep"), "the lock holder");
      const runtime = mkdtempSync(join(tmpdir(), "velmar-run-"));
      const second = spawnSync(velmarBinary, [], { env: { ...process.env, ...home.env, XDG_RUNTIME_DIR: runtime }, encoding: "utf8", timeout: 30000 });
      expect(second.status).toBe(1);
      expect(second.stderr).toContain(`Failed to setup app: another Velmar process already owns ${lock}: Resource temporarily unavailable (os error 11)\n`);
      expect(readFileSync(lock, "utf8")).toBe("left by an earlier run");
      expect(holder.exitCode).toBeNull();
    } finally {
      holder.kill("SIGKILL");
    }
  });
});

describe("a signal to end", () => {
  // Started as from a terminal, with automation on: the end of the process
  // is the exit sequence's, which takes the bridge's socket and descriptor
  // away, not a kill that leaves them (and any agent run) behind.
  it.each(["SIGTERM", "SIGINT", "SIGHUP"] as const)("%s ends the app as Quit does", async (signal) => {
    const home = makeAppHome();
    const app = spawn(velmarBinary, [], { env: { ...process.env, ...home.env, VELMAR_MCP_ENABLED: "1" }, stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    app.stderr!.on("data", (chunk: Buffer) => (errors += chunk.toString()));
    const exited = new Promise<[number | null, string | null]>((resolve) => app.on("exit", (code, sig) => resolve([code, sig])));
    try {
      const descriptor = join(home.env.XDG_CONFIG_HOME!, "com.velmar.app/mcp/desktop.json");
      const { socketPath } = await until(() => existsSync(descriptor) && JSON.parse(readFileSync(descriptor, "utf8")), "the MCP descriptor");
      expect(existsSync(socketPath)).toBe(true);
      app.kill(signal);
      const [code, killedBy] = await until(() => Promise.race([exited, sleep(100).then(() => null)]), "the app to end", 30000);
      expect([code, killedBy], errors).toEqual([0, null]);
      expect(existsSync(descriptor)).toBe(false);
      expect(existsSync(socketPath)).toBe(false);
    } finally {
      app.kill("SIGKILL");
    }
  });
});

describe("a window destroyed at its page's request", () => {
  it("takes no further command from its page and touches nothing of its view", async () => {
    const session = await AppSession.start(makeAppHome().env);
    try {
      const [app] = appProcessIds(session.home);
      // The emits come in behind the destroy and reach every view the shell
      // knows: the destroyed one must no longer be among them. The window
      // may be gone before the script's own answer is.
      await session
        .execute(
          `const I = window.__VELMAR_INTERNALS__;
           I.invoke("plugin:window|destroy");
           for (let i = 0; i < 10; i++) I.invoke("plugin:event|emit_to", { target: { kind: "Any" }, event: "browser://controls-context", payload: null });`,
        )
        .catch(() => undefined);
      await processEnded(app);
      expect(session.errorOutput.join("")).not.toMatch(/CRITICAL/);
    } finally {
      await session.quit();
    }
  });
});
