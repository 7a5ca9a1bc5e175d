export { DictationControls, DICTATION_OWNER_ID, type DictationControlsProps } from "./DictationControls";
