// Clicks on links never navigate; Ctrl+click on a contact link opens that contact.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { contactIdFromLink } from "../contacts";

export interface LinkClicksOptions {
  openContact: (id: string) => Promise<void>;
}

function linkAt(target: EventTarget | null): HTMLAnchorElement | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return element?.closest("a") ?? null;
}

function preventLinkDefault(_view: unknown, event: MouseEvent): boolean {
  if (linkAt(event.target)) event.preventDefault();
  return false;
}

export const LinkClicks = Extension.create<LinkClicksOptions>({
  name: "linkClicks",
  addOptions: () => ({ openContact: async () => {} }),
  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin({
        key: new PluginKey("linkClicks"),
        props: {
          handleDOMEvents: {
            click: preventLinkDefault,
            auxclick: preventLinkDefault,
          },
          handleClick(_view, _pos, event) {
            if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
            const link = linkAt(event.target);
            if (!link) return false;
            const id = contactIdFromLink(link.getAttribute("href") ?? "");
            if (!id) return false;
            options.openContact(id).catch((error) => console.error("Failed to open contact:", error));
            return true;
          },
        },
      }),
    ];
  },
});
