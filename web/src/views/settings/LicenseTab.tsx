// The License tab: the notices of the open-source packages Velmar includes.
import { useState } from "react";
import { Section } from "./controls";
import { ecosystemOf, filterPackages, loadLicenseList, type LicenseList } from "./licenses";
import type { SettingsServices } from "./services";

export function LicenseTab({ services }: { services: Pick<SettingsServices, "fetchLicenses" | "openUrl"> }) {
  const [list, setList] = useState<LicenseList | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState("");
  const [open, setOpen] = useState<string | null>(null);

  const show = async () => {
    setLoading(true);
    setError(null);
    try {
      setList(await loadLicenseList(services.fetchLicenses));
    } catch (reason) {
      setError(`Couldn’t read the license list (${reason instanceof Error ? reason.message : String(reason)}).`);
    } finally {
      setLoading(false);
    }
  };

  if (!list) {
    return (
      <Section title="Open Source Software">
        <p className="settings-muted">Velmar is built with open source software. These are the copyright notices and licenses of the packages it includes.</p>
        <button type="button" className="dialog-button" disabled={loading} onClick={() => void show()}>
          {loading ? "Loading…" : "Show Licenses"}
        </button>
        {error ? (
          <p className="settings-error" role="alert">
            {error}
          </p>
        ) : null}
      </Section>
    );
  }
  const shown = filterPackages(list.packages, filter);
  const total = list.packages.length;
  return (
    <Section title="Open Source Software">
      <input
        type="search"
        autoFocus
        aria-label="Filter by name or license"
        placeholder="Filter by name or license"
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape" && filter !== "") {
            event.preventDefault();
            event.stopPropagation();
            setFilter("");
          }
        }}
      />
      <p className="settings-muted">{shown.length === total ? `${total} packages` : `${shown.length} of ${total}`}</p>
      {shown.length === 0 ? <p className="settings-muted">{`No package matches “${filter}”.`}</p> : null}
      <ul className="settings-licenses">
        {shown.map((p) => {
          const key = `${p.ecosystem}\n${p.name}\n${p.version}`;
          const ecosystem = ecosystemOf(p.ecosystem);
          return (
            <li key={key}>
              <button type="button" className="settings-license-row" aria-expanded={open === key} onClick={() => setOpen(open === key ? null : key)}>
                <span className="settings-row-label">{p.name}</span>
                <span className="settings-muted">{`${p.version} · ${p.license}`}</span>
              </button>
              {open === key ? (
                <div className="settings-license-detail">
                  <p>
                    {`${ecosystem.label} package · `}
                    <a href={p.url} onClick={(event) => {
                      event.preventDefault();
                      void services.openUrl(p.url);
                    }}>
                      {`Source on ${ecosystem.registry}`}
                    </a>
                  </p>
                  {p.texts.map((index) => (
                    <pre key={index}>{list.texts[index]}</pre>
                  ))}
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>
    </Section>
  );
}
