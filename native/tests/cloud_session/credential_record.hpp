#pragma once
// A valid stored credential record of production, for the suites that read
// one or plant one in a keyring.
#include <string>

#include "support/json.hpp"

namespace velmar::cloud_session::test {

inline const std::string kBindingSecret = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";  // bytes 0..31

inline Json credential_record() {
  Json j = Json::object();
  j["version"] = 1;
  j["environment"] = "production";
  j["userId"] = "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4";
  j["installationId"] = "1c7a3d2f-4e5b-4c6d-9e7f-8091a2b3c4d5";
  j["issuer"] = "https://auth.example.com/";
  j["subject"] = "user-42";
  j["refreshToken"] = "rt.abc-DEF_123";
  j["bindingSecret"] = kBindingSecret;
  return j;
}

}  // namespace velmar::cloud_session::test
