import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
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

  it.each(["Read_text_file_with_revision", "read_text_file_with_revisio", "no_such_command"])(
    "refuses %s, which the permission table does not grant",
    async (name) => {
      expect(await session.invoke(name, {})).toEqual({ err: `Command ${name} not allowed by ACL` });
    },
  );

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
    const second = spawnSync(velmarBinary, [note, "--unknown-switch"], {
      env: { ...process.env, ...home.env },
      timeout: 20000,
    });
    expect(second.status).toBe(0);
    const events = await until(async () => {
      const got = await collected(session, "open-paths-requested");
      return got.length ? got : null;
    }, "open-paths-requested");
    expect(events[0].payload).toEqual({ paths: [realpathSync(note)], source: "os_open", dropped: 0 });
    expect(events[0].source).toBe("core");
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
      expect(await session.invoke("browser_back")).toEqual({
        err: { code: "unsupported", message: "browser_back is not available in this build" },
      });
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

describe("hold-to-quit", () => {
  let session: AppSession;

  beforeAll(async () => {
    session = await AppSession.start(makeAppHome().env);
  }, 90000);
  afterAll(async () => session?.quit());

  const xdotool = (...args: string[]) => {
    const r = spawnSync("xdotool", args, { encoding: "utf8", timeout: 20000 });
    if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${r.stderr}`);
    return r.stdout.trim();
  };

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
