// Adding a contact as a resource: the add form's "Contact" opens the picker,
// and the chosen contact becomes an addressbook resource with its note.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocumentMetadata } from "../../../src/model/documents";
import type { ContactsClient } from "../../../src/views/contacts";
import { addResource } from "../../../src/views/sidePanel/itemChanges";
import { ResourceAddForm } from "../../../src/views/sidePanel/ResourceAddForm";
import { click, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((candidate) => candidate.textContent === text)!;

describe("contact resources", () => {
  it("opens the contact picker from the add form and adds the chosen contact", async () => {
    vi.useFakeTimers();
    try {
      const contacts = {
        status: vi.fn(async () => "authorized" as const),
        search: vi.fn(async () => [{ id: "pas-id-ABC:1", name: "Ada Lovelace", organization: "", email: "" }]),
      } as unknown as ContactsClient;
      const onAdd = vi.fn();
      mounted = mount(<ResourceAddForm onAdd={onAdd} onClose={() => {}} contacts={contacts} />);
      click(button("Contact"));
      // Access is checked first, then the search runs a moment after.
      for (let step = 0; step < 3; step++) await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
      click(document.querySelector("[role=option]")!);
      expect(onAdd).toHaveBeenCalledWith({ type: "contact", url: "addressbook://pas-id-ABC:1", title: "Ada Lovelace" });
      expect(document.querySelector("[role=option]")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("connects the contact's note to the new resource under an id of its own", () => {
    const meta = { notes: [], tasks: [], resources: [] } as unknown as DocumentMetadata;
    const context = { now: new Date(2026, 2, 13), newId: () => "resource-1" };
    const patch = addResource(meta, { type: "contact", url: "addressbook://x", title: "Ada", note: " Met at the fair " }, context)!;
    expect(patch.resources).toEqual([expect.objectContaining({ id: "resource-1", type: "contact", noteId: patch.notes![0]!.id })]);
    expect(patch.notes).toEqual([expect.objectContaining({ title: "Met at the fair" })]);
    expect(patch.notes![0]!.id).not.toBe("resource-1");
    expect(addResource(meta, { type: "contact", url: "addressbook://x", title: "Ada" }, context)).toEqual({ resources: [expect.objectContaining({ id: "resource-1" })] });
  });
});
