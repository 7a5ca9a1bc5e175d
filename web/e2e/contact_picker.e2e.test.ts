// The contact picker in the real application, against a private data server
// (its own bus and folders) whose local address book "Fixture Book" holds a
// contact that a client of its own stored: the side panel's resource form
// opens the picker, the search finds the contact and choosing it adds it to
// the document as a contact resource; a name that finds nobody becomes a new
// contact in the address book, added the same way.
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, repoRoot, seedGrantedWorkspace, until } from "./app_session";
import { FIXTURE_BOOK, startDataServer } from "./data_server";

const run = promisify(execFile);
const probe = join(repoRoot, "build/test/velmar-calendar-probe");

const DOCUMENT = `---
tasks:
  - id: task-1
    content: Plan the visit
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
resources:
  - id: res-1
    type: website
    title: Venue site
    url: https://venue.example/
    createdAt: 2026-03-01T10:00:00.000Z
---
# Visit
`;

const texts = (session: AppSession, selector: string): Promise<string[]> =>
  session.execute("return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent);", selector);

async function clickButton(session: AppSession, text: string, within = "body"): Promise<void> {
  await until(
    () =>
      session.execute(
        `const button = [...document.querySelectorAll(arguments[1] + " button")].find((b) => b.textContent === arguments[0] && !b.disabled);
         if (!button) return false;
         button.click();
         return true;`,
        text,
        within,
      ),
    `the button ${text}`,
  );
}

/** Types into a field as a keyboard would. */
async function typeInto(session: AppSession, selector: string, text: string): Promise<void> {
  const field = await until(() => session.find(selector), selector);
  await session.command("POST", `/element/${field}/value`, { text });
}

describe("contact picker", () => {
  const cleanups: (() => Promise<void> | void)[] = [];
  afterEach(async () => {
    for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
  });

  it("finds the address book's contact and adds it as a resource; a new name becomes a new contact", async () => {
    const home = makeAppHome();
    const server = await startDataServer(home, { "fixture-book": FIXTURE_BOOK });
    cleanups.push(() => void server.daemon.kill("SIGTERM"));
    await run(probe, ["contact", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\nEMAIL;TYPE=WORK:ada@engines.example\r\nORG:Analytical Engines\r\nEND:VCARD\r\n"], {
      env: { ...process.env, ...server.env },
      timeout: 120000,
    });

    const root = seedGrantedWorkspace(home, "velmar-contacts-");
    const path = join(root, "Visit.md");
    writeFileSync(path, DOCUMENT);
    // The user allowed contacts access earlier.
    writeFileSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "service-access.json"), `${JSON.stringify({ contacts: "authorized" })}\n`);
    const session = await AppSession.start(server.env, [path]);
    cleanups.push(() => session.quit());
    const onDisk = () => readFileSync(path, "utf8");

    // The header's hint brings in the tasks, then the resources.
    await until(() => session.find(".side-panel-header-hint"), "the side panel");
    await session.click(".side-panel-header-hint");
    await until(async () => (await texts(session, ".panel-task-content")).includes("Plan the visit"), "the tasks");
    await session.click(".side-panel-header-hint");
    await until(async () => (await texts(session, ".panel-resource-title")).includes("Venue site"), "the resources");

    await session.click('[aria-label="Add resource"]');
    await clickButton(session, "Contact", ".side-panel-resource-form");
    await typeInto(session, 'input[aria-label="Search contacts"]', "lovel");
    await until(async () => (await texts(session, "[role=option] .contact-picker__name")).includes("Ada Lovelace"), "the fixture's contact found", 40000);
    await session.execute(`[...document.querySelectorAll("[role=option]")].find((row) => row.querySelector(".contact-picker__name").textContent === "Ada Lovelace").click();`);
    const added = await until(() => /type: contact\n\s+title: Ada Lovelace\n\s+url: (addressbook:\/\/\S+)/.exec(onDisk()), "the contact resource on disk");
    expect(added[1]).toMatch(/^addressbook:\/\/[A-Za-z0-9:-]{1,128}$/);
    await until(async () => (await texts(session, ".panel-resource-title")).includes("Ada Lovelace"), "the contact in the panel");

    // Nobody of that name: the picker offers to add one, and the new contact is stored and added.
    await session.click('[aria-label="Add resource"]');
    await clickButton(session, "Contact", ".side-panel-resource-form");
    await typeInto(session, 'input[aria-label="Search contacts"]', "Grace Hopper");
    await clickButton(session, "Add “Grace Hopper”", ".side-panel-resource-form");
    await typeInto(session, ".side-panel-resource-form textarea", "Met at the fair");
    await clickButton(session, "Add contact", ".side-panel-resource-form");
    await until(() => /type: contact\n\s+title: Grace Hopper\n\s+url: addressbook:\/\//.test(onDisk()) && onDisk().includes("Met at the fair"), "the new contact and its note on disk", 40000);

    // The address book holds it: the picker now finds it.
    await session.click('[aria-label="Add resource"]');
    await clickButton(session, "Contact", ".side-panel-resource-form");
    await typeInto(session, 'input[aria-label="Search contacts"]', "hopper");
    await until(async () => (await texts(session, "[role=option] .contact-picker__name")).includes("Grace Hopper"), "the new contact found", 40000);
  }, 240000);
});
