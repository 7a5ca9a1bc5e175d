// The installed-application choice of Settings: a saved app that is gone stays
// selectable, named for what it is only once the list has loaded.
import { describe, expect, it } from "vitest";
import { installedAppChoices } from "../../../src/model/installedApps";

const players = [
  { id: "org.example.Player.desktop", name: "Player" },
  { id: "org.example.Nameless.desktop", name: "" },
];

describe("installedAppChoices", () => {
  it.each([
    ["nothing saved", players, "", [["", "Default"], ["org.example.Player.desktop", "Player"], ["org.example.Nameless.desktop", "org.example.Nameless.desktop"]]],
    ["an installed app saved", players, "org.example.Player.desktop", [["", "Default"], ["org.example.Player.desktop", "Player"], ["org.example.Nameless.desktop", "org.example.Nameless.desktop"]]],
    ["a removed app saved", players.slice(0, 1), "org.example.Gone.desktop", [["", "Default"], ["org.example.Player.desktop", "Player"], ["org.example.Gone.desktop", "org.example.Gone.desktop (not installed)"]]],
    ["the list not loaded yet", null, "org.example.Gone.desktop", [["", "Default"], ["org.example.Gone.desktop", "org.example.Gone.desktop"]]],
    ["an empty list", [], "org.example.Gone.desktop", [["", "Default"], ["org.example.Gone.desktop", "org.example.Gone.desktop (not installed)"]]],
  ] as const)("%s", (_, installed, saved, expected) => {
    expect(installedAppChoices("Default", installed, saved).map((choice) => [choice.value, choice.label])).toEqual(expected);
  });
});
