// The question asked before an import replaces anything: the page's own
// dialog over the settings, answered through the running import.
import { memo } from "react";
import { ConfirmDialog } from "../../ui";
import { useCell } from "../useFrameController";
import type { DataWork } from "./dataWork";

export const ImportConfirmation = memo(function ImportConfirmation({ work }: { work: DataWork }) {
  const question = useCell(work.state).importQuestion;
  if (question === null) return null;
  const [title = question, ...rest] = question.split("\n\n");
  return (
    <ConfirmDialog
      title={title}
      message={rest.join("\n\n").trim()}
      confirmLabel="Import"
      onConfirm={() => work.answerImport(true)}
      onCancel={() => work.answerImport(false)}
    />
  );
});
