// A core that keeps no Zernio key and refuses every other Socials command;
// tests replace the commands they script.
import { NO_API_KEY, type SocialsTransport } from "../../../src/platform/native/socialsClient";

const refused = async () => Promise.reject({ code: "unsupported" });

export const NO_SOCIALS: SocialsTransport = {
  request: refused,
  apiKeyStatus: async () => NO_API_KEY,
  setApiKey: refused,
  clearApiKey: refused,
  fingerprintMedia: refused,
  uploadMedia: refused,
  cancelUpload: refused,
  allowMediaPreview: refused,
};
