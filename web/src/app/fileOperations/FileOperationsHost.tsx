// The dialogs of the everyday file operations: New Folder in the tree, and the questions asked of connected folders.
import { memo } from "react";
import { basename } from "../../platform/paths";
import { FolderPrompt, type FolderPromptState } from "../../views/outline";
import { useCell } from "../../views/sidebar/useCell";
import { NewFolderDialog } from "../layoutOperations/LayoutDialogs";
import type { FolderPromptStep } from "./folderPrompt";
import type { FrameFileOperations } from "./frameFileOperations";

const promptState = (step: FolderPromptStep): FolderPromptState =>
  step.step === "resources" ? { step: "resources", folderName: step.folderName, fileName: step.fileName, entries: step.entries.map((entry) => entry.path) } : step;

export const FileOperationsHost = memo(function FileOperationsHost({ files }: { files: FrameFileOperations }) {
  const parent = useCell(files.newFolderIn);
  const prompts = files.folderPrompts;
  const prompt = useCell(prompts.shown);
  const busy = useCell(prompts.busy);
  return (
    <>
      {parent !== null && (
        <NewFolderDialog parentName={basename(parent)} onCancel={() => files.newFolderIn.update(() => null)} onCreate={(name) => files.createFolder(name)} />
      )}
      {prompt !== null && (
        <FolderPrompt
          prompt={promptState(prompt)}
          busy={busy}
          onCreate={(name) => void prompts.create(name)}
          onLinkResources={() => void prompts.linkResources()}
          onCancel={() => prompts.dismiss()}
          onAdopt={() => prompts.answerAdopt("adopt")}
          onConnectOnly={() => prompts.answerAdopt("connect")}
        />
      )}
    </>
  );
});
