// Two people verify each other's chat devices, each in an app of their own:
// separate homes, session buses and keyrings, each keyring holding its own
// person's planted cloud credential, both apps on one display under one
// window manager, and one loopback company service (the test hooks point the
// apps at it) with one company of which both are members. Each app selects
// the company and prepares its device; each learns the other's card from the
// other app. Each sheet's code and confirm button are read through the
// display's accessibility bus. On Bo's side a code with one digit wrong keeps
// "Verify devices" disabled and the sheet waiting when Return is pressed, so
// the Escape after it is what ends it and nothing is enrolled. On Ada's side
// the code Bo's screen shows, typed with real keys in lower case and in
// groups, enables it and approves, and Ada's device is then verified, also
// when prepared again; Bo's, once Bo types the code too.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, privateDesktop, repoRoot, until, type InvokeOutcome } from "./app_session";
import { Accessibility, type AccessibleNode } from "./atspi";
import { xdotool } from "./real_input";

const COMPANY = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5";
const ACCOUNT = "cloud-refresh-token-production";
const SESSION_COLLECTION = "/org/freedesktop/secrets/collection/session";
// xdotool matches window names as patterns: the plain words of the title.
const TITLE = "Verify chat devices$";
const tools = join(repoRoot, "build/test");

interface Person {
  name: string;
  user: string;
  installation: string;
  refreshToken: string;
  role: string;
  secret: number;
}
const ADA: Person = { name: "Ada", user: "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4", installation: "1c7a3d2f-4e5b-4c6d-9e7f-8091a2b3c4d5", refreshToken: "rt.ada-1", role: "owner", secret: 1 };
const BO: Person = { name: "Bo", user: "2d8b4e3a-5f6c-4d7e-8f90-a1b2c3d4e5f6", installation: "3e9c5f4b-6a7d-4e8f-9a01-b2c3d4e5f607", refreshToken: "rt.bo-2", role: "member", secret: 2 };

const credential = (p: Person) =>
  JSON.stringify({
    version: 1,
    environment: "production",
    userId: p.user,
    installationId: p.installation,
    issuer: "https://auth.example.com/",
    subject: `user-${p.name.toLowerCase()}`,
    refreshToken: p.refreshToken,
    bindingSecret: Buffer.alloc(32, p.secret).toString("base64url"),
  });

interface Device {
  companyId: string;
  deviceId: string;
  card: string;
  verified: boolean;
}

let requests = 0;
/** A fresh lower-case version 4 id for each request. */
const requestId = () => `5a1b2c3d-4e5f-4a6b-8c7d-${(++requests).toString(16).padStart(12, "0")}`;

describe("the chat device verification ceremony between two apps", () => {
  const stops: (() => unknown)[] = [];
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });
  const apps = new Map<Person, AppSession>();
  // The display's one accessibility bus: the first app's session started it
  // and named it on the display, where every app on it finds it.
  let accessibility: Accessibility | undefined;
  const ask = (p: Person, request: Record<string, unknown>): Promise<InvokeOutcome> => apps.get(p)!.invoke("company_account_request", { request });
  const device = async (p: Person): Promise<Device> => {
    const status = await ask(p, { operation: "device_status", companyId: COMPANY });
    expect(status.err).toBeUndefined();
    return status.ok as Device;
  };

  /** The company service on 127.0.0.1, with its base address and CA. */
  async function startService(dir: string): Promise<{ base: string; ca: string }> {
    const config = join(dir, "company.json");
    writeFileSync(config, JSON.stringify({ company: { id: COMPANY, name: "Acme" }, members: [ADA, BO].map((p) => ({ user: p.user, refreshToken: p.refreshToken, name: p.name, role: p.role })) }));
    const server: ChildProcess = spawn(join(tools, "velmar-fake-company-cloud"), [config, join(dir, "ca.pem")], { stdio: ["ignore", "pipe", "inherit"] });
    stops.push(() => server.kill("SIGTERM"));
    let printed = "";
    server.stdout!.on("data", (chunk: Buffer) => (printed += chunk.toString()));
    const line = await until(() => (printed.includes("\n") ? printed.split("\n")[0] : null), "the company service's port", 30_000);
    return JSON.parse(line);
  }

  /** A home, bus and keyring of the person's own, with their credential planted, and the app started there. */
  async function startApp(p: Person, service: { base: string; ca: string }, windowManager: boolean): Promise<void> {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const env = { ...process.env, ...desktop.env };
    const secretTool = (args: string[], input?: string) => spawnSync("secret-tool", args, { env, input, encoding: "utf8", timeout: 10_000 });
    // The keyring may still be starting: the credential is stored once it answers.
    await until(() => secretTool(["store", `--collection=${SESSION_COLLECTION}`, "--label=Velmar cloud session", "service", "com.velmar.app", "account", ACCOUNT], credential(p)).status === 0, `${p.name}'s planted credential`, 30_000, 200);
    // The app files its device key in the default collection: the session one
    // here, as the login one waits for a password prompt nobody answers.
    const alias = spawnSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.SetAlias", "default", SESSION_COLLECTION], { env, encoding: "utf8", timeout: 10_000 });
    expect(alias.status, alias.stderr).toBe(0);
    // Services the bus starts (an accessibility bus among them) keep their
    // sockets in this home, not in a folder both apps' buses would share.
    const homes = ["HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"].map((name) => `'${name}': '${home.env[name]}'`).join(", ");
    const activation = spawnSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.UpdateActivationEnvironment", `{${homes}}`], { env, encoding: "utf8", timeout: 10_000 });
    expect(activation.status, activation.stderr).toBe(0);
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    writeFileSync(join(config, "cloud-session-state.json"), JSON.stringify({ staging: { epoch: 0, revoked: false }, production: { epoch: 1, revoked: false } }));
    const session = await AppSession.start({ ...desktop.env, VELMAR_TEST_CLOUD_BASE: service.base, VELMAR_TEST_CLOUD_CA: service.ca, NO_AT_BRIDGE: "0" }, [], { windowManager });
    stops.push(() => session.quit());
    // A verification waits for the person at the sheet: longer than a script's usual bound.
    await session.command("POST", "/timeouts", { script: 120_000 });
    apps.set(p, session);
    accessibility ??= new Accessibility(env);
  }

  /** The sheet's X window once it is on the display, other than `not`. */
  const sheetWindow = (not = "") =>
    until(async () => (await xdotool("search", "--onlyvisible", "--name", TITLE).catch(() => "")).split("\n").filter((id) => id && id !== not)[0], "the sheet on the display (xdotool search --name)", 60_000, 100);
  /** The person's open sheet as the accessibility bus shows it: its code, the field and the confirm button. */
  async function openSheet(p: Person) {
    const bus = accessibility!;
    const named = (name: string) => (node: AccessibleNode) => bus.name(node) === name;
    // Only one sheet is open at a time: the one this person's request opened.
    const window = await until(() => bus.windows().find((node) => bus.name(node).endsWith("Verify chat devices")) ?? null, `${p.name}'s sheet on the accessibility bus`, 30_000, 200);
    const part = (name: string) => {
      const found = bus.find(window, named(name));
      if (!found) throw new Error(`no "${name}" in ${p.name}'s sheet`);
      return found;
    };
    const [shown, field, confirm] = [part("This device's full verification code"), part("Code from the other device"), part("Verify devices")];
    return {
      shown: () => bus.text(shown).replace(/\s+/g, "").toUpperCase(),
      typed: () => bus.text(field),
      approvable: () => bus.enabled(confirm),
      lines: () => bus.names(window, "label").flatMap((text) => text.split("\n")),
    };
  }
  const type = async (sheet: string, text: string) => {
    await xdotool("windowactivate", "--sync", sheet);
    await xdotool("type", "--delay", "12", "--", text);
  };
  const keys = async (sheet: string, ...press: string[]) => {
    await xdotool("windowactivate", "--sync", sheet);
    await xdotool("key", "--delay", "48", "--", ...press);
  };

  beforeAll(async () => {
    const dir = makeAppHome().home;
    const service = await startService(dir);
    // One window manager on the shared display serves both apps.
    await startApp(ADA, service, true);
    await startApp(BO, service, false);
  }, 240_000);

  it("enrolls the pair when the other screen's code is typed, and a wrong code approves nothing", async () => {
    for (const p of [ADA, BO]) {
      const selected = await ask(p, { operation: "select", companyId: COMPANY });
      expect(selected.err, `${p.name} selects the company`).toBeUndefined();
      expect(selected.ok).toMatchObject({ companyId: COMPANY, userId: p.user, members: [{ id: ADA.user, name: "Ada", role: "owner" }, { id: BO.user, name: "Bo", role: "member" }] });
      const prepared = await ask(p, { operation: "prepare_device", companyId: COMPANY, requestId: requestId() });
      expect(prepared.err, `${p.name} prepares a device`).toBeUndefined();
      expect(prepared.ok).toMatchObject({ companyId: COMPANY, verified: false });
    }
    const ada = await device(ADA);
    const bo = await device(BO);
    expect(ada.deviceId).not.toBe(bo.deviceId);
    // Both devices derive one code from the two cards, whichever comes first.
    const code = (a: string, b: string) => spawnSync(join(tools, "velmar-comparison-code"), [a, b], { encoding: "utf8", timeout: 10_000 }).stdout.trim();
    const derived = code(ada.card, bo.card);
    expect(derived).toMatch(/^[0-9A-F]{64}$/);
    expect(code(bo.card, ada.card)).toBe(derived);

    // Bo's sheet shows the code; a code with one digit wrong, all of it in
    // the field, leaves "Verify devices" disabled and Return does nothing, so
    // the Escape after it is what ends the sheet.
    const boAnswer = ask(BO, { operation: "verify_device", companyId: COMPANY, requestId: requestId(), card: ada.card });
    const first = await sheetWindow();
    const boSheet = await openSheet(BO);
    const boShown = boSheet.shown();
    expect(boShown).toBe(derived);
    // Both people and devices are named, this side's first.
    const about = (self: Person, selfDevice: Device, other: Person, otherDevice: Device) => [
      `Company: ${COMPANY}`,
      `You: ${self.name}`,
      `User: ${self.user} \u00b7 Device: ${selfDevice.deviceId}`,
      `Other person: ${other.name}`,
      `User: ${other.user} \u00b7 Device: ${otherDevice.deviceId}`,
    ];
    expect(boSheet.lines()).toEqual(expect.arrayContaining(about(BO, bo, ADA, ada)));
    const wrong = boShown.slice(0, 40) + (boShown[40] === "A" ? "B" : "A") + boShown.slice(41);
    await type(first, wrong);
    await until(() => boSheet.typed() === wrong || null, "the wrong code in Bo's field", 30_000);
    expect(boSheet.approvable(), "a wrong code keeps Verify devices disabled").toBe(false);
    await keys(first, "Return", "Escape");
    const refused = await boAnswer;
    expect(refused.ok, "a wrong code approves nothing").toBeUndefined();
    expect(refused.err).toEqual({ code: "cancelled" });
    // The ended comparison leaves no device selected; preparing again finds
    // the same device with no verified pair.
    expect(await device(BO)).toBeNull();
    const again = await ask(BO, { operation: "prepare_device", companyId: COMPANY, requestId: requestId() });
    expect(again.ok).toEqual({ ...bo, verified: false });

    // Ada's sheet shows the same code; she types the one Bo's screen showed,
    // in lower case and in its groups, and it approves.
    const adaAnswer = ask(ADA, { operation: "verify_device", companyId: COMPANY, requestId: requestId(), card: bo.card });
    const second = await sheetWindow(first);
    const adaSheet = await openSheet(ADA);
    expect(adaSheet.shown()).toBe(boShown);
    expect(adaSheet.lines()).toEqual(expect.arrayContaining(about(ADA, ada, BO, bo)));
    const groups = boShown.toLowerCase().match(/.{8}/g)!;
    const grouped = `${groups.slice(0, 4).join(" ")}  ${groups.slice(4).join(" ")}`;
    await type(second, grouped);
    await until(() => adaSheet.typed() === grouped || null, "Bo's code in Ada's field", 30_000);
    expect(adaSheet.approvable(), "the other screen's code enables Verify devices").toBe(true);
    await keys(second, "Return");
    const approved = await adaAnswer;
    expect(approved.err, "the typed code approves").toBeUndefined();
    expect(approved.ok).toEqual({ companyId: COMPANY, deviceId: ada.deviceId, card: ada.card, verified: true });
    expect(await device(ADA)).toEqual({ ...ada, verified: true });
    // The pair is kept: preparing again selects the device verified at once.
    const later = await ask(ADA, { operation: "prepare_device", companyId: COMPANY, requestId: requestId() });
    expect(later.ok).toEqual({ ...ada, verified: true });
    // Ada's approval enrolled nothing on Bo's side; Bo now types the code Ada's screen showed.
    expect((await device(BO)).verified).toBe(false);
    const boAgain = ask(BO, { operation: "verify_device", companyId: COMPANY, requestId: requestId(), card: ada.card });
    const third = await sheetWindow(second);
    await type(third, boShown);
    await keys(third, "Return");
    expect((await boAgain).ok).toEqual({ ...bo, verified: true });
  }, 240_000);
});
