// The name checks' texts, shared by the operations and the dialogs that ask for names.
export const PROJECT_NAME_EMPTY = "Enter a project name.";
export const PROJECT_NAME_TAKEN = "A project with that name already exists.";
export const FOLDER_NAME_UNUSABLE = "That folder name can't be used for a Folder.";
export const FOLDER_NAME_TAKEN = "A folder with that name already exists.";
export const PROJECT_FOLDER_TAKEN = "A Project folder with that name already exists.";
export const FOLDER_TAKEN_ON_DISK = "A folder with that name already exists. Choose a different folder name.";
