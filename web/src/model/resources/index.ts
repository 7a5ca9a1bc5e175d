export { compareResourceKinds, displayName, isCanvasImageResource, isLookupResource, RESOURCE_KINDS } from "./kinds";
export { applicationName, guessResourceKind, guessResourceTitle, isApplicationPath, normalizeWebAddress } from "./webAddress";
export { autoLoadKeys, pageKey, resourceKey, siteKey, visitedKeys } from "./webKeys";
export { setAutoLoad, setAutoLoadFile, setAutoLoadFileSite } from "./autoLoad";
export { pathResourceKind, resourcesFromPaths, type PathSelection } from "./fromPaths";
export { errorText, isMissingError } from "./errors";
