// The dialogs of the everyday file operations: New Folder in the tree.
import { basename } from "../../platform/paths";
import { useCell } from "../../views/sidebar/useCell";
import { NewFolderDialog } from "../layoutOperations/LayoutDialogs";
import type { FrameFileOperations } from "./frameFileOperations";

export function FileOperationsHost({ files }: { files: FrameFileOperations }) {
  const parent = useCell(files.newFolderIn);
  if (parent === null) return null;
  return <NewFolderDialog parentName={basename(parent)} onCancel={() => files.newFolderIn.update(() => null)} onCreate={(name) => files.createFolder(name)} />;
}
