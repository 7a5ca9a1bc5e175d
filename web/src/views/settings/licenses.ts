// The open-source notice list: read once per page, filtered as the user types.

export interface LicensePackage {
  name: string;
  version: string;
  ecosystem: string;
  license: string;
  url: string;
  texts: number[];
}

export interface LicenseList {
  packages: LicensePackage[];
  texts: string[];
}

const ECOSYSTEMS: Record<string, { label: string; registry: string }> = {
  npm: { label: "JavaScript", registry: "npm" },
  debian: { label: "Debian", registry: "Debian" },
};

export function ecosystemOf(key: string): { label: string; registry: string } {
  return ECOSYSTEMS[key] ?? { label: key, registry: key };
}

export function parseLicenseList(value: unknown): LicenseList {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  const texts = Array.isArray(v.texts) ? v.texts.filter((t): t is string => typeof t === "string") : [];
  const packages = (Array.isArray(v.packages) ? v.packages : []).flatMap((item) => {
    const p = (typeof item === "object" && item !== null ? item : {}) as Record<string, unknown>;
    if (typeof p.name !== "string") return [];
    return [{
      name: p.name,
      version: String(p.version ?? ""),
      ecosystem: String(p.ecosystem ?? ""),
      license: String(p.license ?? ""),
      url: typeof p.url === "string" ? p.url : "",
      texts: Array.isArray(p.texts) ? p.texts.filter((i): i is number => Number.isInteger(i) && i >= 0 && i < texts.length) : [],
    }];
  });
  return { packages, texts };
}

/** Every word of the filter must occur in "{name} {version} {license} {ecosystem label}". */
export function filterPackages(packages: readonly LicensePackage[], filter: string): LicensePackage[] {
  const words = filter.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...packages];
  return packages.filter((p) => {
    const text = `${p.name} ${p.version} ${p.license} ${ecosystemOf(p.ecosystem).label}`.toLowerCase();
    return words.every((word) => text.includes(word));
  });
}

let shared: Promise<LicenseList> | null = null;

/** One request per page, shared while pending; a failed one is forgotten so the next press retries. */
export function loadLicenseList(fetchList: () => Promise<unknown>): Promise<LicenseList> {
  shared ??= fetchList().then(parseLicenseList, (error: unknown) => {
    shared = null;
    throw error;
  });
  return shared;
}

/** Fetches the page's own asset; a non-success answer is a failure named by its status. */
export async function fetchLicenseAsset(): Promise<unknown> {
  const response = await fetch("/third-party-licenses.json");
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}
