// Adding a picked application, file or folder: the kind comes from the path,
// and an application's icon is put in the cache.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ResourceAddForm, type PickedResource } from "../../../src/views/sidePanel/ResourceAddForm";
import { click, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((candidate) => candidate.textContent === text)!;

describe("picked resources", () => {
  it.each([
    ["App", { path: "/usr/share/applications/org.example.Editor.desktop", kind: "file" }, "app", "org.example.Editor", true],
    ["File", { path: "/home/me/report.pdf", kind: "file" }, "file", "report.pdf", false],
    ["Folder", { path: "/home/me/Photos", kind: "directory" }, "folder", "Photos", false],
  ] as const)("%s: a picked %o is added as a %s named %s", async (source, picked, type, title, iconFetched) => {
    const pick = vi.fn(async () => picked as PickedResource);
    const loadIcon = vi.fn(async () => null);
    const onAdd = vi.fn();
    mounted = mount(<ResourceAddForm onAdd={onAdd} onClose={() => {}} pick={pick} loadIcon={loadIcon} />);
    await act(async () => click(button(source)));
    expect(pick).toHaveBeenCalledWith(source === "Folder");
    click(button("Add"));
    expect(onAdd).toHaveBeenCalledWith({ type, url: picked.path, title });
    expect(loadIcon).toHaveBeenCalledTimes(iconFetched ? 1 : 0);
  });
});
