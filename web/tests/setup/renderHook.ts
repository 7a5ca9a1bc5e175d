// React's developer-tools hook, installed before any file of the worker loads
// react-dom: React looks for it only then, and the files share one react-dom.
import { installRenderHook } from "../app/componentRenders";

installRenderHook();
