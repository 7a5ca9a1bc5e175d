export { ProjectsPicker, DeleteProjectDialog, type ConnectedWebpage, type ProjectsPickerProps, type ProjectWebpages } from "./ProjectsPicker";
export { dropIndexAt, reorderedIds, fewerTabs, moreTabs, projectNameProblem, viewNameProblem, viewDescription, isCurrentView, type PickerProject, type SavedView } from "./pickerRules";
