// A Project brought up by the page the browser shows: it joins the selected
// Projects, its tab becomes current and its remembered document opens.
export interface ProjectFocusDeps {
  activeProjectIds(): readonly string[];
  combineAnd(): boolean;
  setActiveProjectIds(ids: string[]): void;
  currentTab(): { key: string; projectIds: readonly string[] };
  projectsOf(path: string): readonly string[];
  activeFile(): string | null;
  /** Makes a tab current, with the tab's own memory of its document. */
  selectTab(key: string): void;
  /** The document the Project last had current. */
  rememberedFile(projectId: string): string | null;
  activate(path: string): void;
}

export function focusProjectFromPage(deps: ProjectFocusDeps, id: string): void {
  const active = deps.activeFile();
  const tab = deps.currentTab();
  if (tab.projectIds.includes(id) && active !== null && deps.projectsOf(active).includes(id)) return;
  const selected = deps.activeProjectIds();
  const and = deps.combineAnd();
  deps.setActiveProjectIds(and ? [id] : selected.includes(id) ? [...selected] : [...selected, id]);
  const shownByAndTab = and && deps.currentTab().projectIds.includes(id);
  if (!shownByAndTab) deps.selectTab(id);
  const remembered = deps.rememberedFile(id);
  if (remembered !== null && remembered !== deps.activeFile()) deps.activate(remembered);
}
