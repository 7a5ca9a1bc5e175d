import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome } from "./app_session";

// A development build has no release key and does not run from an
// installation it may replace, so updates answer as not configured.
describe("the update commands from the page", () => {
  let session: AppSession;

  beforeAll(async () => {
    session = await AppSession.start(makeAppHome().env);
  }, 90000);
  afterAll(async () => session?.quit());

  it("reports the status without contacting anything", async () => {
    const idle = {
      current: "0.3.1",
      configured: false,
      available: null,
      installed: false,
      checkedAt: null,
      error: null,
    };
    expect(await session.invoke("update_status")).toEqual({ ok: idle });
    expect(await session.invoke("update_check")).toEqual({ ok: idle });
  });

  it("refuses to install without an update key", async () => {
    expect(await session.invoke("update_install", { version: "0.4.0" })).toEqual({
      err: "This build has no update key.",
    });
  });
});
