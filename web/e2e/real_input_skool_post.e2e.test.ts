// A document posted to a Skool community from the right panel's Socials tab,
// with the real keyboard and pointer under a window manager: a session
// already in the Secret Service, a community saved in the settings, text
// typed into the document and a YouTube link typed into the composer. A
// loopback Skool checks what arrives: the community's only category asked
// for and preselected, then one post with the heading as its title, the
// typed text as its content and the link as an embedded video, sent with
// the session's cookies.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { type AppSession, textOf, until } from "./app_session";
import { EDITOR, editorText } from "./document_editor";
import { saveData, seedLibrary } from "./layout_library";
import type { RealWindow } from "./real_input";
import { startOnPrivateDesktop } from "./socials_session";
import { SkoolService } from "./zernio_service";

const TAB = '.side-panel-area[data-area="socials"]';
const SECTION = `${TAB} section[aria-label="Skool"]`;
const CONFIRM = '[role="dialog"][aria-label="Post to Skool?"]';
const STORED = JSON.stringify({ auth_token: "tok-1", client_id: "cid-1", user_id: "u-1", user_name: "Ada", extra: [] });
const VIDEO = "https://youtu.be/dQw4w9WgXcQ";

describe("posting a document to Skool from the Socials tab", () => {
  const stops: (() => unknown)[] = [];
  let session: AppSession;
  let window: RealWindow;
  let skool: SkoolService;
  const sectionText = () => textOf(session, SECTION);
  const seen = () => JSON.stringify(skool.requests.map((r) => `${r.method} ${r.path}`));

  beforeAll(async () => {
    skool = await SkoolService.start();
    stops.push(() => skool.stop());
    skool.answer("GET", "/groups/g-1", { id: "g-1", name: "makers", metadata: { display_name: "Makers", labels: " l-1 ," } });
    skool.answer("GET", "/labels/l-1", { id: "l-1", metadata: { display_name: "Wins" } });
    skool.answer("POST", "/posts?follow=true", { id: "p-1", name: "plan-launch" });

    const lib = seedLibrary("velmar-real-skool-post-");
    // The right panel in tabs, so the Socials tab is one click away; the community already added.
    saveData(lib.home, {
      rightPanelTabbed: true, rightPanelTab: "notes", showRightPanel: true, skoolEnabled: true,
      skoolCommunities: [{ id: "g-1", name: "Makers", slug: "makers" }], skoolCommunityId: "g-1",
    });
    ({ session, window } = await startOnPrivateDesktop(lib, skool.env(), stops, { label: "Skool session", account: "skool-session", value: STORED }));
  }, 180_000);
  afterEach(() => skool.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("posts the typed text with its heading as the title and the typed link as a video, once", async () => {
    await window.click(EDITOR);
    await window.press("ctrl+End");
    await window.type(" Launch day.");
    await until(async () => (await editorText(session))?.includes("the plan Launch day."), "the typed text in the document");

    await window.clickText(".side-panel [role=tab], .side-panel .tab-with-add button", "Socials");
    // The community's one category is asked for and preselected.
    await until(async () => (await session.execute(`return document.querySelector('${SECTION} select[aria-label="Skool category"]')?.selectedOptions[0]?.textContent ?? null;`)) === "Wins", "the category preselected").catch(async (error) => {
      throw new Error(`${error.message}; the section reads ${JSON.stringify(await sectionText())}, Skool saw ${seen()}`);
    });
    expect(await sectionText()).toContain("Posting to Makers");
    expect(skool.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["GET /groups/g-1", "GET /labels/l-1"]);

    await window.clickText(`${SECTION} button`, "Add a YouTube video");
    const field = `${SECTION} input[aria-label="YouTube video URL"]`;
    await until(() => session.find(field), "the video field");
    await window.click(field);
    await window.type(VIDEO);
    await until(async () => (await session.execute(`return document.querySelector('${field}').value;`)) === VIDEO, "the whole link in the field");
    await window.press("Return");
    await until(async () => (await sectionText())?.includes("Embedded as a player"), "the video attached");

    await window.clickText(`${SECTION} button`, "Post to Skool…");
    await until(() => session.find(CONFIRM), "the confirmation");
    const confirm = await textOf(session, CONFIRM);
    expect(confirm).toContain("This posts immediately to Makers · Wins");
    expect(confirm).toContain("Embeds a video player. The link itself is not shown in the post.");
    expect(await textOf(session, `${CONFIRM} .skool-confirm-title`)).toBe("Plan");
    expect(await textOf(session, `${CONFIRM} .skool-confirm-text`)).toBe("the plan Launch day.");
    await window.clickText(`${CONFIRM} button`, "Post to Skool");

    await until(async () => (await sectionText())?.includes("Posted “Plan”."), "the post reported", 60_000).catch(async (error) => {
      throw new Error(`${error.message}; the section reads ${JSON.stringify(await sectionText())}, Skool saw ${seen()}`);
    });
    expect(await session.execute(`return [...document.querySelectorAll('${SECTION} button')].some((b) => b.textContent === 'Open in Skool');`)).toBe(true);
    const posts = skool.requests.filter((r) => r.method === "POST");
    expect(posts.map((r) => r.path)).toEqual(["/posts?follow=true"]);
    expect(posts[0]!.cookie).toBe("auth_token=tok-1; client_id=cid-1");
    expect(JSON.parse(posts[0]!.body.toString("utf8"))).toEqual({
      post_type: "generic",
      group_id: "g-1",
      metadata: { title: "Plan", content: "the plan Launch day.", attachments: "", action: 0, video_ids: "", video_links: `${VIDEO}?views`, labels: "l-1" },
    });
  }, 240_000);
});
