/*
 * Builds the request for each speech service and turns the body of its answer into PCM. The
 * address with its key header and the JSON body are made separately, from the same provider
 * choice. On the way back, the content type can be tested on its own, while decoding either checks
 * raw PCM as it stands or unpacks it from Gemini's JSON. Both decoding paths end in the same PCM
 * rule, so callers get samples under one set of limits.
 */
#include "narration/provider_wire.hpp"

#include "narration/wav.hpp"
#include "support/base64.hpp"
#include "support/json_bounded.hpp"
#include "support/white_space.hpp"

namespace velmar::narration {

namespace {

using SortedJson = nlohmann::json;

// At two bytes a sample this makes 48,000 bytes a second, the figure timed_cue divides by;
// changing one alone would shift the cue times.
constexpr int kSampleRate = 24'000;

// Folds only A to Z, so the result does not depend on the locale. The length test also keeps b[i]
// in range.
bool same_ascii_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

NativeError gemini_fault(const char* message) { return NativeError::invalid(message); }

// The PCM rule: not empty, an even number of bytes, at most ten minutes.
Result<Ok, NativeError> pcm_rule(std::string_view pcm) {
  // wav is called for its checks alone; the recording it builds is dropped.
  VELMAR_TRY_VOID(wav(pcm));
  return Ok{};
}

// Walks steps, then content, then items. Entries of another type are skipped, but one faulty audio
// item fails the whole answer, so a narration with a gap is not returned.
Result<std::string, NativeError> gemini_audio(std::string_view body) {
  const SortedJson document = parse_bounded(body);
  if (document.is_discarded()) return fail(gemini_fault("Gemini returned an invalid narration response."));
  const auto status = document.is_object() ? document.find("status") : document.end();
  // The tests run in this order so that the iterator is dereferenced only when the document is an
  // object that has the key.
  if (!document.is_object() || status == document.end() || !status->is_string() || *status != "completed")
    return fail(gemini_fault("Gemini did not complete the narration. Retry only when requested."));
  std::string pcm;
  const auto steps = document.find("steps");
  // Missing steps are no error here: the PCM stays empty and the rule at the end refuses it.
  if (steps != document.end() && steps->is_array()) {
    for (const SortedJson& step : *steps) {
      // A missing type reads as null, which equals no string, so the step is skipped.
      if (!step.is_object() || step.value("type", SortedJson()) != "model_output") continue;
      const auto content = step.find("content");
      if (content == step.end() || !content->is_array()) continue;
      for (const SortedJson& item : *content) {
        if (!item.is_object() || item.value("type", SortedJson()) != "audio") continue;
        if (item.value("mime_type", SortedJson()) != "audio/l16")
          return fail(gemini_fault("Gemini returned an unsupported audio format."));
        const auto data = item.find("data");
        if (data == item.end() || !data->is_string()) return fail(gemini_fault("Gemini returned no audio data."));
        const auto& text = data->get_ref<const std::string&>();
        // Checked before decoding, so an oversized text costs no decoding work. Ten minutes are
        // 600 × 48,000 = 28,800,000 bytes, and Base64 turns every 3 bytes into 4 characters,
        // giving 38,400,000.
        if (text.size() > kMaxGeminiBase64) return fail(gemini_fault("Generated narration is too large."));
        auto bytes = decode_base64_canonical(text);
        if (!bytes) return fail(gemini_fault("Gemini returned invalid audio data."));
        pcm += *bytes;
        // The limit on one item does not bound the sum of several, so the total is checked after
        // each is added.
        if (pcm.size() > kMaxPcmBytes) return fail(gemini_fault("Generated narration exceeds ten minutes."));
      }
    }
  }
  VELMAR_TRY_VOID(pcm_rule(pcm));
  return pcm;
}

}  // namespace

// The paths begin with a slash, so a host must be given without one at its end.
HttpRequest provider_request(const ProviderHosts& hosts, Provider provider, std::string_view key) {
  HttpRequest request;
  request.method = "POST";
  switch (provider) {
    case Provider::Gemini:
      request.url = hosts.gemini + "/v1beta/interactions";
      request.headers.push_back({"x-goog-api-key", std::string(key)});
      break;
    case Provider::Grok:
      request.url = hosts.xai + "/v1/tts";
      request.headers.push_back({"Authorization", "Bearer " + std::string(key)});
      break;
    case Provider::OpenAI:
      request.url = hosts.openai + "/v1/audio/speech";
      request.headers.push_back({"Authorization", "Bearer " + std::string(key)});
      break;
  }
  request.headers.push_back({"Content-Type", "application/json"});
  return request;
}

// The style travels differently for each service: as an annotation on the text for Gemini, as a
// tag around it for Grok, and through openai_instruction for OpenAI.
SortedJson request_body(const NarrationInput& input, const Section& piece) {
  switch (input.provider) {
    case Provider::Gemini:
      return SortedJson{
          {"model", input.model},
          {"store", false},
          {"input", SortedJson::array({SortedJson{
                        {"type", "user_input"},
                        {"content", SortedJson::array({SortedJson{
                                        {"type", "text"},
                                        {"text", piece.text},
                                        {"annotations", SortedJson::array({SortedJson{
                                                            {"type", "speech_metadata"}, {"style", input.style}}})}}})}}})},
          {"response_format", SortedJson{{"type", "audio"}, {"mime_type", "audio/l16"}, {"sample_rate", kSampleRate}}},
          {"generation_config",
           SortedJson{{"speech_config",
                       SortedJson::array({SortedJson{{"voice", input.voice}, {"language", input.language}}})}}}};
    // With style "soft", the text "Hello" is sent as "<soft>Hello</soft>". The model name has no
    // field in this body. The braces keep `text` out of the scope of the next case, which could
    // not jump past its initialization.
    case Provider::Grok: {
      // A style other than "natural" is one of the service's speech tags.
      const std::string text =
          input.style == "natural" ? piece.text : "<" + input.style + ">" + piece.text + "</" + input.style + ">";
      return SortedJson{{"text", text},
                        {"voice_id", input.voice},
                        {"language", input.language},
                        {"output_format", SortedJson{{"codec", "pcm"}, {"sample_rate", kSampleRate}}},
                        {"with_timestamps", false}};
    }
    case Provider::OpenAI:
      return SortedJson{{"model", input.model},          {"input", piece.text},
                        {"voice", input.voice},          {"instructions", openai_instruction(input)},
                        {"response_format", "pcm"},      {"stream_format", "audio"}};
  }
  // Reached only by a value outside the enum.
  return SortedJson::object();
}

bool is_provider_pcm(Provider provider, std::string_view content_type) {
  // "Audio/PCM; rate=24000" is cut to "Audio/PCM"; without a semicolon, find gives npos and substr
  // keeps the whole text.
  const std::string_view media = trim_white_space(content_type.substr(0, content_type.find(';')));
  if (same_ascii_letters(media, "audio/pcm")) return true;
  return provider == Provider::OpenAI && same_ascii_letters(media, "application/octet-stream");
}

Result<std::string, NativeError> decode_provider_audio(Provider provider, std::string body) {
  // Gemini's body is a JSON document to unpack; the others' bytes are returned unchanged once the
  // rule accepts them.
  if (provider == Provider::Gemini) return gemini_audio(body);
  VELMAR_TRY_VOID(pcm_rule(body));
  return body;
}

}  // namespace velmar::narration
