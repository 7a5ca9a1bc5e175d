// The side panel in the real application: the open document's notes, tasks
// and resources from its front matter, the trash with its confirmation, tasks
// added and ticked, and a connected note typed into its editor, all reaching
// the file on disk.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, ELEMENT, makeAppHome, seedGrantedWorkspace, until } from "./app_session";

const DOCUMENT = `---
notes:
  - id: note-1
    title: Call Ana about the venue
    content: ''
    createdAt: 2026-03-01T10:00:00.000Z
tasks:
  - id: task-1
    content: Book the room
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
resources:
  - id: res-1
    type: website
    title: Venue site
    url: https://venue.example/
    createdAt: 2026-03-01T10:00:00.000Z
---
# Event

Plans for the event.
`;

const texts = (session: AppSession, selector: string): Promise<string[]> =>
  session.execute("return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent);", selector);

// Sets a field's value as typing would and lets React see it.
async function typeInto(session: AppSession, selector: string, text: string): Promise<void> {
  const found = await session.command("POST", "/element", { using: "css selector", value: selector });
  const id = Object.values(found as Record<string, string>)[0];
  await session.command("POST", `/element/${id}/value`, { text });
}

async function clickButton(session: AppSession, text: string, within = "body"): Promise<void> {
  const clicked = await until(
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
  expect(clicked).toBe(true);
}

// Clicks the element with Control held, as a user picks a second item.
async function controlClick(session: AppSession, selector: string): Promise<void> {
  const element = await until(() => session.find(selector), selector);
  await session.command("POST", "/actions", {
    actions: [
      { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE009" }, { type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: "\uE009" }] },
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pause" }, { type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }, { type: "pause" }],
      },
    ],
  });
  await session.command("DELETE", "/actions");
}

const TASKS_DOCUMENT = `---
tasks:
  - id: task-1
    content: Buy stamps
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
  - id: task-2
    content: Water the plants
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
  - id: task-3
    content: Post the letters
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
---
# Errands
`;

describe("side panel", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("lists the document's items, trashes with a confirmation and saves a connected note to disk", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-side-panel-");
    const path = join(root, "Event.md");
    writeFileSync(path, DOCUMENT);
    const session = await AppSession.start(home.env, [path]);
    sessions.push(session);
    const onDisk = () => readFileSync(path, "utf8");

    // The notes area shows first, with a hint at the next area.
    await until(async () => (await texts(session, ".panel-note-title")).includes("Call Ana about the venue"), "the note in the panel");
    expect(await texts(session, ".side-panel-header-hint")).toEqual(["Tasks →"]);

    // Deleting moves the note to the trash in the file.
    await session.click('[data-item-id="note-1"] [aria-label="Delete note"]');
    await until(() => /deleted: true/.test(onDisk()), "the trashed note on disk");
    expect(onDisk()).toContain("Call Ana about the venue");
    expect(await texts(session, ".side-panel-empty")).toEqual(["No notes for this file"]);

    // Deleting it for good asks first, and Cancel has the focus.
    await session.click('[aria-label="Notes options"]');
    await clickButton(session, "Trash (1)");
    expect(await texts(session, ".side-panel-trash .side-panel-trash-subtitle")).toEqual(["Deleted notes in Event"]);
    await clickButton(session, "Delete permanently", ".side-panel-trash");
    await until(() => session.find("[role=alertdialog]"), "the confirmation");
    expect(await texts(session, "[role=alertdialog] .dialog-message")).toEqual(["Permanently delete “Call Ana about the venue”? This cannot be undone."]);
    expect(await session.execute("return document.activeElement.textContent;")).toBe("Cancel");
    await clickButton(session, "Delete permanently", "[role=alertdialog]");
    await until(() => !onDisk().includes("Call Ana about the venue"), "the note gone from disk");
    expect(await texts(session, ".side-panel-trash-empty")).toEqual(["No deleted notes"]);
    await clickButton(session, "Close", ".side-panel-trash");

    // The header's hint brings in the tasks, then the resources.
    await session.click(".side-panel-header-hint");
    await until(async () => (await texts(session, ".panel-task-content")).includes("Book the room"), "the task in the panel");

    // A task added and one ticked in the panel reach the file.
    await session.click('[aria-label="Add task"]');
    await typeInto(session, ".side-panel-add-field--tasks", "Call the caterer");
    await session.keys("Enter");
    // The field stays for the next task; Escape puts it away before the list is clicked.
    await session.keys("\uE00C");
    await until(async () => !(await session.find(".side-panel-add-field--tasks")), "the add field closed");
    await session.click('[aria-label="Mark complete"]');
    await until(() => onDisk().includes("content: Call the caterer") && /completed: true/.test(onDisk()), "the new and the ticked task on disk");
    expect(await texts(session, ".panel-task-content")).toEqual(["Book the room", "Call the caterer"]);
    await session.click(".side-panel-header-hint");
    await until(async () => (await texts(session, ".panel-resource-title")).includes("Venue site"), "the resource in the panel");

    // A connected note typed into its editor reaches the file once typing pauses.
    await session.click('[aria-label="Add connected note to Venue site"]');
    await typeInto(session, ".side-panel-note-editor-text", "Ask about parking");
    await until(() => /noteId: /.test(onDisk()) && onDisk().includes("Ask about parking"), "the connected note on disk");
    const saved = onDisk();
    const noteId = /noteId: (\S+)/.exec(saved)![1]!;
    expect(saved).toMatch(new RegExp(`- id: ${noteId}\\n\\s+title: Ask about parking`));
    expect(saved.endsWith("# Event\n\nPlans for the event.\n")).toBe(true);
    await clickButton(session, "Close", ".side-panel-note-editor");
    expect(await session.execute("return document.querySelector('.panel-resource-note').getAttribute('aria-label');")).toBe("Open connected note for Venue site");
  });

  it("groups the tasks picked with Control-click on Ctrl+G and names the group from a task's menu, all reaching the file", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-side-panel-groups-");
    const path = join(root, "Errands.md");
    writeFileSync(path, TASKS_DOCUMENT);
    const session = await AppSession.start(home.env, [path]);
    sessions.push(session);
    const onDisk = () => readFileSync(path, "utf8");

    await until(() => session.find(".side-panel-header-hint"), "the panel");
    await session.click(".side-panel-header-hint");
    await until(async () => (await texts(session, ".panel-task-content")).length === 3, "the tasks in the panel");

    await controlClick(session, '[data-item-id="task-1"] .panel-task-content');
    await controlClick(session, '[data-item-id="task-3"] .panel-task-content');
    await until(async () => (await texts(session, "[aria-selected=true] .panel-task-content")).length === 2, "two tasks picked");
    await session.keys("Control+g");
    // The picked tasks are gathered as one group where the first stood.
    await until(() => (onDisk().match(/groupId: /g) ?? []).length === 2, "the group on disk");
    expect(await texts(session, ".panel-task-content")).toEqual(["Buy stamps", "Post the letters", "Water the plants"]);
    const groupId = /groupId: (\S+)/.exec(onDisk())![1]!;
    expect(onDisk().match(new RegExp(`groupId: ${groupId}`, "g"))).toHaveLength(2);

    await session.execute(
      `const row = document.querySelector('[data-item-id="task-3"] .panel-task-content');
       const box = row.getBoundingClientRect();
       row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
    );
    await clickButton(session, "Name group…", "[role=menu]");
    await until(() => session.find('[aria-label="Group name"]'), "the group name field");
    await typeInto(session, '[aria-label="Group name"]', "Post office");
    await session.keys("Enter");
    await until(() => onDisk().includes("name: Post office"), "the group's name on disk");
    expect(onDisk()).toMatch(new RegExp(`itemGroups:\\n\\s+- id: ${groupId}\\n\\s+name: Post office`));
    expect(await texts(session, ".panel-group-name")).toEqual(["Post office"]);
  });
});
