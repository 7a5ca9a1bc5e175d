export { BrowserHost, type BrowserHostProps } from "./BrowserHost";
export { MEDIA_FAILED, SHOW_FAILED, type BrowserRequest } from "./hostSession";
