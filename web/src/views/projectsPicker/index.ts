export { ProjectsPicker, DeleteProjectDialog, type ProjectsPickerProps } from "./ProjectsPicker";
export { dropIndexAt, reorderedIds, fewerTabs, moreTabs, projectNameProblem, viewNameProblem, viewDescription, isCurrentView, type PickerProject, type SavedView } from "./pickerRules";
