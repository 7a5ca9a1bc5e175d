// The native device-verification sheet in the running app, with real keys
// (xdotool, under a window manager). The test hooks ask for the same
// comparison twice at start. On the first sheet a code with one digit wrong
// leaves it waiting when Return is pressed, so the Escape after it is what
// ends it. On the second the other device's code, typed in lower case and in
// its groups, approves, and the expected code comes back. The page learns
// each time whether a sheet is open.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";
import { xdotool } from "./real_input";

const CODE = "0F1E2D3C4B5A69788796A5B4C3D2E1F00112233445566778899AABBCCDDEEFF0";
// xdotool matches window names as patterns: the plain words of the title.
const TITLE = "Verify chat devices$";

type Outcome = { outcome: string; code: string | null };

describe("the device verification sheet under real input", () => {
  let session: AppSession;
  let request: string;
  const outcomes = (): Outcome[] => (existsSync(`${request}.outcome`) ? JSON.parse(readFileSync(`${request}.outcome`, "utf8")) : []);
  let lastAnswer: unknown;
  const sheetOpen = async () => {
    lastAnswer = await session.invoke("cloud_device_verification_ui_open");
    return (lastAnswer as { ok?: unknown }).ok;
  };
  /** Until the page's question answers `open`. */
  const pageSees = (open: boolean) =>
    until(async () => (await sheetOpen()) === open || null, `the page told a sheet is ${open ? "open" : "closed"}`, 30000).catch((error) => {
      throw new Error(`${error}; last answer: ${JSON.stringify(lastAnswer)}`);
    });
  /** The sheet's X window once it is on the display, other than `not`. */
  const sheetWindow = (not = "") =>
    until(
      async () => (await xdotool("search", "--onlyvisible", "--name", TITLE).catch(() => "")).split("\n").filter((id) => id && id !== not)[0],
      "the sheet on the display (xdotool search --name)",
      60000,
      100,
    );
  const keys = async (sheet: string, ...press: string[]) => {
    await xdotool("windowactivate", "--sync", sheet);
    await xdotool("key", "--delay", "48", "--", ...press);
  };
  const type = async (sheet: string, text: string) => {
    await xdotool("windowactivate", "--sync", sheet);
    await xdotool("type", "--delay", "12", "--", text);
  };

  beforeAll(async () => {
    const home = makeAppHome();
    request = join(home.home, "sheet-request.json");
    writeFileSync(request, JSON.stringify({ text: "Ana · Laptop\nBo · Phone", code: CODE, count: 2 }));
    session = await AppSession.start({ ...home.env, VELMAR_TEST_SHEET_REQUEST: request }, [], { windowManager: true });
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps a wrong code from approving and approves the other device's code", async () => {
    const first = await sheetWindow().catch((error) => {
      throw new Error(`${error}; outcomes so far: ${JSON.stringify(outcomes())}`);
    });
    await pageSees(true);
    const wrong = CODE.slice(0, 40) + (CODE[40] === "A" ? "B" : "A") + CODE.slice(41);
    await type(first, wrong);
    // Keys arrive in order: had Return approved, Escape would find no sheet.
    await keys(first, "Return", "Escape");
    await until(() => outcomes().length === 1 || null, "the first sheet's outcome", 30000);
    expect(outcomes()).toEqual([{ outcome: "cancelled", code: null }]);

    const second = await sheetWindow(first);
    const groups = CODE.toLowerCase().match(/.{8}/g)!;
    await type(second, `${groups.slice(0, 4).join(" ")}  ${groups.slice(4).join(" ")}`);
    await keys(second, "Return");
    await until(() => outcomes().length === 2 || null, "the second sheet's outcome", 30000);
    expect(outcomes()[1]).toEqual({ outcome: "approved", code: CODE });
    await pageSees(false);
  }, 180000);
});
