// Which link addresses the editor keeps. Addresses without a scheme (relative
// paths, anchors) stay: they cannot run anything.

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;
// Whitespace and control characters are removed first: "java\tscript:" is javascript.
const IGNORED = /[\s\u0000-\u001f\u007f-\u009f]/g;

/** The scheme of an address, lower-cased, or null when it has none. */
export function linkScheme(address: string): string | null {
  return SCHEME.exec(address.replace(IGNORED, ""))?.[1].toLowerCase() ?? null;
}

function allows(schemes: readonly string[]) {
  return (address: string): boolean => {
    const scheme = linkScheme(address);
    return scheme === null || schemes.includes(scheme);
  };
}

/** Schemes a link mark may carry in the visual editor. */
export const LINK_SCHEMES = ["http", "https", "mailto", "tel", "addressbook"] as const;
export const isAllowedLinkAddress = allows(LINK_SCHEMES);

/** Schemes a link keeps in a table written as HTML. */
export const TABLE_HTML_LINK_SCHEMES = ["http", "https", "mailto", "tel"] as const;
export const isAllowedTableHtmlLink = allows(TABLE_HTML_LINK_SCHEMES);
