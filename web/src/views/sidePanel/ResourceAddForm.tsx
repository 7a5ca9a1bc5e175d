// Adding a resource: an address typed or a file or folder picked, then named
// in a confirm step; a contact chosen from the address book; or the page the
// embedded browser shows, added at once with its title.
import { useEffect, useRef, useState } from "react";
import { ContactPicker, contactLink, type ContactsClient } from "../contacts";
import { applicationName, guessResourceTitle, normalizeWebAddress, pathResourceKind } from "../../model/resources";
import { loadAppIcon } from "../../stores/appIcons";
import { resourceDraft, type ResourceDraft } from "./itemChanges";

export interface PickedResource {
  path: string;
  kind: "file" | "directory";
}

/** The embedded browser as the form uses it. */
export interface ResourceBrowser {
  /** The page the browser shows; null while it is hidden or shows no page. */
  page: { url: string; title: string } | null;
  /** Shows the browser, at the address when one is given. */
  open(address?: string): void;
}

export interface ResourceAddFormProps {
  onAdd: (draft: ResourceDraft) => void;
  onClose: () => void;
  /** Asks the system for a file or folder; absent where no picker exists. */
  pick?: (folder: boolean) => Promise<PickedResource | null>;
  /** The address book the contact picker searches (the desktop's own unless a test swaps it). */
  contacts?: ContactsClient;
  /** Puts a picked application's icon in the icon cache. */
  loadIcon?: (appPath: string) => Promise<unknown>;
  /** Absent where there is no embedded browser. */
  browser?: ResourceBrowser;
}

const baseName = (path: string) => path.split("/").filter(Boolean).pop() ?? path;

export function ResourceAddForm({ onAdd, onClose, pick, contacts, loadIcon = loadAppIcon, browser }: ResourceAddFormProps) {
  const page = browser?.page ?? null;
  const [address, setAddress] = useState(page?.url ?? "");
  const [draft, setDraft] = useState<ResourceDraft | null>(null);
  const [choosingContact, setChoosingContact] = useState(false);
  const form = useRef<HTMLDivElement>(null);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  // Any press outside the form closes it.
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (!form.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, [onClose]);

  // The field follows the page the browser shows.
  const pageUrl = page?.url;
  useEffect(() => {
    if (pageUrl) setAddress(pageUrl);
  }, [pageUrl]);
  const showsPage = page !== null && address.trim() === page.url;

  const fromAddress = () => {
    if (showsPage) {
      onAdd({ type: "website", url: page.url, title: page.title.trim() || guessResourceTitle(page.url, "website") });
      setAddress("");
      return;
    }
    const next = resourceDraft(address);
    if (next) setDraft(next);
  };
  const fromPicker = async (folder: boolean) => {
    const picked = await pick?.(folder);
    if (!picked || !alive.current) return;
    const type = pathResourceKind(picked);
    if (type === "app") void loadIcon(picked.path).catch(() => undefined);
    setDraft({ type, url: picked.path, title: type === "app" ? applicationName(picked.path) : baseName(picked.path) });
  };
  const add = () => {
    if (!draft) return;
    onAdd(draft);
    setDraft(null);
    setAddress("");
  };

  return (
    <div className="side-panel-add-form side-panel-resource-form" ref={form}>
      {choosingContact ? (
        <ContactPicker
          {...(contacts ? { client: contacts } : {})}
          onPick={(contact, note) => {
            setChoosingContact(false);
            onAdd({ type: "contact", url: contactLink(contact.id), title: contact.name, ...(note ? { note } : {}) });
          }}
          onBack={() => setChoosingContact(false)}
        />
      ) : draft ? (
        <>
          <label className="side-panel-option">
            Name
            <input
              aria-label="Name"
              value={draft.title}
              autoFocus
              onChange={(event) => setDraft({ ...draft, title: event.target.value })}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  add();
                } else if (event.key === "Escape") {
                  event.preventDefault();
                  event.stopPropagation();
                  setDraft(null);
                }
              }}
            />
          </label>
          <span className="side-panel-resource-form-address">{draft.url}</span>
          <div className="side-panel-resource-form-actions">
            <button type="button" onClick={add}>
              Add
            </button>
            <button type="button" onClick={() => setDraft(null)}>
              Back
            </button>
          </div>
        </>
      ) : (
        <>
          <div className="side-panel-resource-form-row">
            <input
              className="side-panel-add-field side-panel-add-field--resources"
              aria-label={browser ? "Paste a URL or browse to one" : "Paste a URL"}
              placeholder={browser ? "Paste a URL or browse to one" : "Paste a URL"}
              value={address}
              autoFocus
              onChange={(event) => setAddress(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                  event.preventDefault();
                  fromAddress();
                } else if (event.key === "Escape") {
                  event.preventDefault();
                  onClose();
                }
              }}
            />
            <button type="button" className="side-panel-add-submit" title={showsPage ? "Add this page" : "Add URL"} aria-label={showsPage ? "Add this page" : "Add URL"} onClick={fromAddress}>
              Add
            </button>
          </div>
          {page && <p className="side-panel-resource-form-page">{page.title}</p>}
          <div className="side-panel-add-from" role="toolbar" aria-label="Add from">
            {pick && (
              <>
                <button type="button" onClick={() => void fromPicker(false)}>
                  File
                </button>
                <button type="button" onClick={() => void fromPicker(true)}>
                  Folder
                </button>
                <button type="button" title="Choose an application's desktop entry" onClick={() => void fromPicker(false)}>
                  App
                </button>
              </>
            )}
            <button type="button" onClick={() => setChoosingContact(true)}>
              Contact
            </button>
            {browser && (
              <button type="button" title="Browse to a page; the URL field follows it" onClick={() => browser.open(showsPage ? undefined : (normalizeWebAddress(address) ?? undefined))}>
                Browser
              </button>
            )}
          </div>
        </>
      )}
    </div>
  );
}
