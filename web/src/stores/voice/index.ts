export { createVoiceCoordinator, voiceCoordinator, VOICE_OWNER_EVENT, CLAIM_TIMEOUT_MS, STILL_STOPPING, type VoiceCoordinator, type CoordinatorDeps } from "./voiceCoordinator";
export {
  DictationController,
  voiceErrorText,
  utf8Bytes,
  MAX_VOICE_TEXT_BYTES,
  DICTATION_WATCHDOG_MS,
  READBACK_WATCHDOG_MS,
  NO_EVENT_LISTENER,
  type DictationDeps,
  type DictationSnapshot,
  type VoiceControlState,
  type VoiceMode,
} from "./dictationController";
