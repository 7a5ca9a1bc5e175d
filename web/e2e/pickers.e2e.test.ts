import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, processEnded, seedGrantedWorkspace, sleep, until, type AppHome } from "./app_session";
import { startDragSource } from "./drag_source";



describe("pickers, resource drops and local files with a scripted dialog", () => {
  let home: AppHome;
  let root: string;
  let script: string;
  let session: AppSession;

  const answerDialogWith = (choice: string[] | null) => writeFileSync(script, JSON.stringify(choice));
  const dialogLog = () =>
    readFileSync(`${script}.log`, "utf8")
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line));

  beforeAll(async () => {
    home = makeAppHome();
    root = seedGrantedWorkspace(home, "velmar-pickers-");
    script = join(home.home, "picker.json");
    answerDialogWith(null);
    session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script });
  }, 90000);
  afterAll(async () => session?.quit());

  it("grants what the dialog returned and answers null when cancelled", async () => {
    mkdirSync(join(root, "assets"));
    answerDialogWith([join(root, "assets")]);
    expect(await session.invoke("pick_local_resource_grant", { folder: true })).toEqual({
      ok: { path: join(root, "assets"), role: "local_resource", kind: "directory" },
    });
    answerDialogWith(null);
    expect(await session.invoke("pick_home_grant")).toEqual({ ok: null });
    expect(dialogLog().slice(-2)).toEqual([
      { action: "choose_folder", title: "Choose folder resource", suggestedName: "", filter: [] },
      { action: "choose_folder", title: "Choose Velmar home folder", suggestedName: "", filter: [] },
    ]);
    const listed = (await session.invoke("list_native_grants")).ok as { grants: { role: string; path: string }[] };
    expect(listed.grants.map((g) => [g.role, g.path])).toEqual([
      ["workspace", root],
      ["local_resource", join(root, "assets")],
    ]);
    expect(await session.invoke("authorization_status", { path: join(root, "assets", "a.png"), role: "local_resource" })).toMatchObject({
      ok: { authorized: false, source: "none" },
    });
  });

  it("moves only files the user picked or dropped into the resource folder", async () => {
    writeFileSync(join(root, "Plan.md"), "# Plan\n");
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-drop-")));
    writeFileSync(join(outside, "picked.png"), "png");
    writeFileSync(join(outside, "named.png"), "png");
    answerDialogWith([join(outside, "picked.png")]);
    expect(await session.invoke("pick_local_resource_grant")).toMatchObject({ ok: { kind: "file" } });

    const receipt = await session.invoke("accept_resource_drop", {
      paths: [join(outside, "picked.png"), join(outside, "named.png")],
      documentPath: join(root, "Plan.md"),
      action: "move",
    });
    expect(receipt).toEqual({
      ok: {
        selections: [{ path: join(root, "Plan", "picked.png"), role: "local_resource", kind: "file" }],
        rejectedCount: 1,
        rejectedReason: null,
      },
    });
    expect(existsSync(join(outside, "picked.png"))).toBe(false);
    expect(existsSync(join(outside, "named.png"))).toBe(true);
    expect(await session.invoke("managed_resource_folder", { documentPath: join(root, "Plan.md") })).toEqual({
      ok: join(root, "Plan"),
    });
  });

  // A 1x1 PNG: an image element reports its width only once it decoded one.
  const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==", "base64");
  const imageWidth = (path: string): Promise<number> =>
    session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const img = new Image();
       img.onload = () => done(img.naturalWidth);
       img.onerror = () => done(0);
       img.src = window.__VELMAR_INTERNALS__.convertFileSrc(arguments[0]);`,
      path,
    );

  it("shows a dropped file through its file URL only once the drop was accepted", async () => {
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-shown-")));
    const [shown, other] = [join(outside, "shown.png"), join(outside, "other.png")];
    writeFileSync(shown, PNG);
    writeFileSync(other, PNG);
    answerDialogWith([shown]);
    expect(await session.invoke("pick_local_resource_grant")).toMatchObject({ ok: { kind: "file" } });
    expect(await imageWidth(shown)).toBe(0);
    expect(await session.invoke("accept_resource_drop", { paths: [shown] })).toMatchObject({ ok: { rejectedCount: 0 } });
    expect(await imageWidth(shown)).toBe(1);
    expect(await imageWidth(other)).toBe(0);
  });

  it("refuses to open executables and to show paths outside the grants", async () => {
    writeFileSync(join(root, "run.sh"), "echo hi\n");
    expect(await session.invoke("open_local_resource", { path: join(root, "run.sh"), background: false })).toEqual({
      err: "Refusing to open an executable",
    });
    const elsewhere = realpathSync(mkdtempSync(join(tmpdir(), "velmar-else-")));
    expect(await session.invoke("show_in_finder", { path: elsewhere })).toEqual({
      err: `Access is not allowed: ${elsewhere}`,
    });
  });
});

describe("files dragged from another program", () => {
  let home: AppHome;
  let root: string;
  let session: AppSession;
  const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

  beforeAll(async () => {
    home = makeAppHome();
    root = seedGrantedWorkspace(home, "velmar-pickers-");
    session = await AppSession.start(home.env);
  }, 90000);
  afterAll(async () => session?.quit());

  it("enter the file-access scope only once dropped on the window", async () => {
    writeFileSync(join(root, "Plan.md"), "# Plan\n");
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-dragged-")));
    const dragged = join(outside, "dragged.png");
    writeFileSync(dragged, "png");
    const drop = { paths: [dragged], documentPath: join(root, "Plan.md"), action: "copy" };
    expect(await session.invoke("accept_resource_drop", drop)).toMatchObject({ ok: { rejectedCount: 1 } });

    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const I = window.__VELMAR_INTERNALS__;
       window.__drops = [];
       const handler = I.transformCallback((e) => window.__drops.push(e.payload));
       I.invoke("plugin:event|listen", { event: "velmar://drag-drop", target: { kind: "Webview", label: "main" }, handler }).then(done, done);`,
    );
    const source = await startDragSource(dragged);
    try {
      const main = xdotool("search", "--name", "^Velmar$").stdout.trim().split("\n")[0];
      const geometry = Object.fromEntries(
        xdotool("getwindowgeometry", "--shell", main).stdout.trim().split("\n").map((l) => l.split("=")),
      );
      const [x, y] = [Number(geometry.X) + 400, Number(geometry.Y) + 300];
      xdotool("mousemove", "--sync", "40", "40");
      xdotool("mousedown", "1");
      for (let step = 1; step <= 20; step++) {
        xdotool("mousemove", String(40 + ((x - 40) * step) / 20), String(40 + ((y - 40) * step) / 20));
        await sleep(50);
      }
      await sleep(300);
      xdotool("mouseup", "1");
      const drops = await until(async () => {
        const seen: { paths: string[] }[] = await session.execute("return window.__drops;");
        return seen.length > 0 ? seen : null;
      }, "the drop", 30000);
      expect(drops.map((d) => d.paths)).toEqual([[dragged]]);
    } finally {
      source.stop();
    }
    expect(await session.invoke("accept_resource_drop", drop)).toEqual({
      ok: {
        selections: [{ path: join(root, "Plan", "dragged.png"), role: "local_resource", kind: "file" }],
        rejectedCount: 0,
        rejectedReason: null,
      },
    });
  }, 60000);
});

// The real GTK dialog, answered by keyboard through xdotool.
describe("a real file dialog", () => {
  let home: AppHome;
  let root: string;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    root = seedGrantedWorkspace(home, "velmar-pickers-");
    session = await AppSession.start(home.env);
  }, 90000);
  afterAll(async () => session?.quit());

  const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

  it("grants the Markdown file typed into the open dialog", async () => {
    const file = join(root, "Chosen.md");
    writeFileSync(file, "# Chosen\n");
    const picked = session.invoke("pick_single_file_grant");
    const window = await until(() => xdotool("search", "--name", "^Open Markdown file$").stdout.trim().split("\n")[0], "the open dialog", 30000);
    expect(window).not.toBe("");
    // Typing races the dialog's own start-up on a loaded machine: while the
    // dialog stays open, focus it and type the path again.
    let answer: unknown;
    void picked.then((a) => (answer = a));
    for (let attempt = 0; attempt < 4 && answer === undefined; attempt++) {
      xdotool("windowfocus", "--sync", window);
      await sleep(300);
      xdotool("key", "ctrl+l");
      xdotool("key", "ctrl+a");
      xdotool("type", "--delay", "20", file);
      await sleep(300);
      xdotool("key", "Return");
      // Up to five seconds for the dialog to answer before typing again.
      await Promise.race([picked, sleep(5000)]);
    }
    expect(await picked).toEqual({ ok: { path: file, role: "single_file", kind: "file" } });
  }, 60000);
});

describe("a file dialog open when the window goes away", () => {
  let home: AppHome;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    session = await AppSession.start(home.env);
  }, 90000);
  afterAll(async () => session?.quit());

  it("does not keep the application from exiting", async () => {
    const [app] = appProcessIds(home.home);
    expect(app).toBeGreaterThan(0);
    void session.invoke("pick_single_file_grant").catch(() => undefined);
    await until(
      () => spawnSync("xdotool", ["search", "--name", "^Open Markdown file$"], { encoding: "utf8" }).stdout.trim(),
      "the dialog to open",
    );
    void session.invoke("plugin:window|destroy").catch(() => undefined);
    await processEnded(app);
  }, 90000);
});
