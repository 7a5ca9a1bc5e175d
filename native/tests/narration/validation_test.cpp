// The request rules at their edges and one past them, and how one section
// is cut into the texts sent to a service one request at a time.
#include <gtest/gtest.h>

#include <functional>

#include "narration/provider_tables.hpp"
#include "narration/validation.hpp"

namespace velmar {
namespace {

using namespace narration;

// The tests start from a request that is valid for its provider, change it and check two things:
// whether validate accepts it, and how request_sections cuts a section into pieces. This helper
// takes model, voice and style from the provider's own table, so a refusal after one change can be
// put down to that change. Sizes are counted in bytes, not characters, which matters where text
// holds letters of several bytes. The cutting rests on a budget that the OpenAI instruction shares
// with the text, so language and style decide how much text fits.
NarrationInput request_with(Provider provider = Provider::Gemini) {
  NarrationInput input;
  input.provider = provider;
  input.title = "Quarterly plan";
  input.model = std::string(provider_table(provider).default_model);
  input.voice = std::string(provider_table(provider).default_voice);
  input.language = "en";
  input.style = std::string(provider_table(provider).default_style);
  input.sections = {{"Intro", "Hello there."}};
  return input;
}

std::string filled(std::size_t n, char c = 'a') { return std::string(n, c); }

TEST(NarrationValidation, LimitsHoldAtTheEdgeAndRefuseOnePast) {
  using Change = std::function<void(NarrationInput&)>;
  // Rows mostly come in pairs, the last accepted value and the first refused one. Language is
  // checked by form and not against a list: 35 times "x" passes for Gemini, while a digit, an
  // underscore or a space is refused.
  const struct {
    const char* name;
    Provider provider;
    // An edit and not a complete request, so that each row shows just what differs from the
    // defaults.
    Change change;
    bool accepted;
  } cases[] = {
      {"defaults", Provider::Gemini, [](NarrationInput&) {}, true},
      {"grok defaults", Provider::Grok, [](NarrationInput&) {}, true},
      {"openai defaults", Provider::OpenAI, [](NarrationInput&) {}, true},
      {"title 800 bytes", Provider::Gemini, [](NarrationInput& i) { i.title = filled(800); }, true},
      {"title 801 bytes", Provider::Gemini, [](NarrationInput& i) { i.title = filled(801); }, false},
      {"title of spaces", Provider::Gemini, [](NarrationInput& i) { i.title = "  \t\n"; }, false},
      {"title of no-break and ideographic spaces", Provider::Gemini,
       [](NarrationInput& i) { i.title = "\u00a0\u3000\u2028"; }, false},
      {"empty section title", Provider::Gemini, [](NarrationInput& i) { i.sections[0].title = ""; }, true},
      {"section title 800", Provider::Gemini, [](NarrationInput& i) { i.sections[0].title = filled(800); }, true},
      {"section title 801", Provider::Gemini, [](NarrationInput& i) { i.sections[0].title = filled(801); }, false},
      {"text 16384", Provider::Gemini, [](NarrationInput& i) { i.sections[0].text = filled(16'384); }, true},
      {"text 16385", Provider::Gemini, [](NarrationInput& i) { i.sections[0].text = filled(16'385); }, false},
      {"text of white space", Provider::Gemini, [](NarrationInput& i) { i.sections[0].text = " \u2003\r\n"; }, false},
      {"text with a NUL", Provider::Gemini,
       [](NarrationInput& i) { i.sections[0].text = std::string("one\0two", 7); }, false},
      {"four full sections", Provider::Gemini,
       [](NarrationInput& i) { i.sections.assign(4, Section{"", filled(16'384)}); }, true},
      {"four full sections and a byte", Provider::Gemini,
       [](NarrationInput& i) {
         // Four times 16,384 is 65,536 bytes, exactly the 64 KiB total, and each section is at its
         // own limit without passing it.
         i.sections.assign(4, Section{"", filled(16'384)});
         // This section is valid by itself; its single byte lifts the total to 65,537, so it is
         // the sum that gets refused.
         i.sections.push_back(Section{"", "b"});
       },
       false},
      {"titles do not count toward the total", Provider::Gemini,
       [](NarrationInput& i) { i.sections.assign(4, Section{filled(800), filled(16'384)}); }, true},
      {"no sections", Provider::Gemini, [](NarrationInput& i) { i.sections.clear(); }, false},
      {"16 sections", Provider::Gemini, [](NarrationInput& i) { i.sections.assign(16, Section{"s", "t"}); }, true},
      {"17 sections", Provider::Gemini, [](NarrationInput& i) { i.sections.assign(17, Section{"s", "t"}); }, false},
      {"voice in another case", Provider::Gemini, [](NarrationInput& i) { i.voice = "kore"; }, false},
      {"last listed voice", Provider::Gemini, [](NarrationInput& i) { i.voice = "Achernar"; }, true},
      {"lite model", Provider::Gemini, [](NarrationInput& i) { i.model = "gemini-3.8-flash-lite-tts"; }, true},
      {"Kore for Grok", Provider::Grok, [](NarrationInput& i) { i.voice = "Kore"; }, false},
      {"Kore for OpenAI", Provider::OpenAI, [](NarrationInput& i) { i.voice = "Kore"; }, false},
      {"Gemini's model for OpenAI", Provider::OpenAI, [](NarrationInput& i) { i.model = "gemini-3.8-flash-tts"; },
       false},
      {"another Grok model", Provider::Grok, [](NarrationInput& i) { i.model = "grok-tts-2"; }, false},
      {"free style for Grok", Provider::Grok, [](NarrationInput& i) { i.style = "calm, clear, conversational"; },
       false},
      {"listed Grok style", Provider::Grok, [](NarrationInput& i) { i.style = "whisper"; }, true},
      {"Grok style in another case", Provider::Grok, [](NarrationInput& i) { i.style = "Natural"; }, false},
      {"empty style for OpenAI", Provider::OpenAI, [](NarrationInput& i) { i.style = ""; }, true},
      {"style 1024", Provider::OpenAI, [](NarrationInput& i) { i.style = filled(1'024); }, true},
      {"style 1025", Provider::OpenAI, [](NarrationInput& i) { i.style = filled(1'025); }, false},
      {"language auto", Provider::Grok, [](NarrationInput& i) { i.language = "auto"; }, true},
      {"language pt-BR", Provider::OpenAI, [](NarrationInput& i) { i.language = "pt-BR"; }, true},
      {"language 35 bytes", Provider::Gemini, [](NarrationInput& i) { i.language = filled(35, 'x'); }, true},
      {"language 36 bytes", Provider::Gemini, [](NarrationInput& i) { i.language = filled(36, 'x'); }, false},
      {"empty language", Provider::Gemini, [](NarrationInput& i) { i.language = ""; }, false},
      {"language with an underscore", Provider::Gemini, [](NarrationInput& i) { i.language = "pt_BR"; }, false},
      {"language with a digit", Provider::Gemini, [](NarrationInput& i) { i.language = "en1"; }, false},
      {"language with a space", Provider::Gemini, [](NarrationInput& i) { i.language = "en "; }, false},
  };
  for (const auto& c : cases) {
    // Built anew for each row, since the change is applied in place and would otherwise add up
    // from row to row.
    NarrationInput input = request_with(c.provider);
    c.change(input);
    auto checked = validate(input);
    EXPECT_EQ(checked.ok(), c.accepted) << c.name;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().code, NativeError::Code::InvalidArgument) << c.name;
      // All refusals share this one message, so it does not say which rule was broken. The literal
      // is split after the dash because a hexadecimal escape takes in as many digits as follow,
      // and "16" would become part of it.
      EXPECT_EQ(checked.error().message,
                "Use 1\xE2\x80\x93" "16 narration sections, at most 16 KiB each and 64 KiB total, with a supported "
                "voice and model.")
          << c.name;
    }
  }
}

// Joins the pieces with nothing in between, so equality with the section text proves that a cut
// neither drops, adds nor reorders a byte, the white space at the cut included.
std::string joined(const std::vector<Section>& pieces) {
  std::string out;
  for (const Section& p : pieces) out += p.text;
  return out;
}

TEST(NarrationValidation, SectionsBecomeRequests) {
  // "Speak in language en. " is 22 bytes, so 1,778 are left for the text.
  NarrationInput openai = request_with(Provider::OpenAI);
  // The default style would count against the budget; without it the instruction is the fixed
  // sentence alone.
  openai.style = "";
  // The sizes in the table depend on these 22 bytes: 1,800 less 22 leaves 1,778. If the wording
  // changes, this fails first and explains the rest.
  ASSERT_EQ(openai_instruction(openai), "Speak in language en. ");
  const std::string word_run = filled(1'000) + " " + filled(1'000);  // one space, in the second half

  // Half of the budget is 889 bytes. White space beyond that point ends a piece and stays with it,
  // so the space after 1,000 letters gives 1,001; white space before it is ignored in favour of
  // the full 1,778.
  const struct {
    const char* name;
    Provider provider;
    std::string text;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"Gemini whole", Provider::Gemini, filled(16'000), {16'000}},
      {"Grok whole", Provider::Grok, filled(16'000), {16'000}},
      {"OpenAI at the budget", Provider::OpenAI, filled(1'778), {1'778}},
      {"OpenAI one past", Provider::OpenAI, filled(1'779), {1'778, 1}},
      // The space at 1,000 lies past half of 1,778: the piece ends with it.
      {"OpenAI after white space", Provider::OpenAI, word_run, {1'001, 1'000}},
      // The only space lies before half the cut: cut hard at the budget.
      {"OpenAI space too early", Provider::OpenAI, filled(100) + " " + filled(1'900), {1'778, 223}},
      // Three-byte letters: 1,778 falls inside one, so the cut moves back to 1,776.
      {"OpenAI inside a character", Provider::OpenAI, [] {
         std::string s;
         // 700 letters of three bytes make 2,100 bytes. The budget holds 592 whole letters, or
         // 1,776 bytes, and the remaining 324 bytes form the second piece.
         for (int i = 0; i < 700; ++i) s += "\xE2\x82\xAC";
         return s;
       }(),
       {1'776, 324}},
      // A no-break space (two bytes) in the second half ends the piece too.
      {"OpenAI after a no-break space", Provider::OpenAI, filled(1'200) + "\u00a0" + filled(900), {1'202, 900}},
  };
  for (const auto& c : cases) {
    // OpenAI rows need the request with the empty style, on which their sizes are based. The other
    // two providers keep their defaults, because their sections go out whole.
    NarrationInput input = c.provider == Provider::OpenAI ? openai : request_with(c.provider);
    const Section section{"Chapter", c.text};
    const auto pieces = request_sections(input, section);
    std::vector<std::size_t> sizes;
    for (const Section& p : pieces) {
      sizes.push_back(p.text.size());
      // Each piece carries the title of its section, so a cut section can still be recognised by
      // it.
      EXPECT_EQ(p.title, "Chapter") << c.name;
    }
    EXPECT_EQ(sizes, c.sizes) << c.name;
    EXPECT_EQ(joined(pieces), c.text) << c.name;
  }

  // A longer instruction leaves less room: the language and style count.
  openai.language = "pt-BR";
  openai.style = filled(100);
  // The sentence for pt-BR has 25 bytes and the style 100, which leaves 1,675 for the text.
  const std::size_t budget = 1'800 - std::string("Speak in language pt-BR. ").size() - 100;
  // One byte over the budget and without any white space, so the cut falls exactly at the budget
  // and the second piece holds a single byte.
  const auto pieces = request_sections(openai, Section{"", filled(budget + 1)});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text.size(), budget);
}

TEST(NarrationValidation, CatalogueListsAreWhatTheCheckAccepts) {
  for (const ProviderTable& table : provider_tables()) {
    for (std::string_view model : table.models)
      for (std::string_view voice : table.voices) {
        // Language and style come from the same provider's defaults, so a refusal points to the
        // model or the voice of this round.
        NarrationInput input = request_with(table.provider);
        input.model = std::string(model);
        input.voice = std::string(voice);
        EXPECT_TRUE(validate(input).ok()) << provider_name(table.provider) << " " << model << " " << voice;
      }
    // Checked apart from the loops because the defaults are separate fields of the table: one that
    // is missing from its own list would be refused here.
    NarrationInput defaults = request_with(table.provider);
    EXPECT_TRUE(validate(defaults).ok()) << provider_name(table.provider);
  }
  // The loops above would also pass over an empty or shortened list; the fixed counts rule that
  // out.
  EXPECT_EQ(GEMINI_VOICES.size(), 8u);
  EXPECT_EQ(GROK_VOICES.size(), 28u);
  EXPECT_EQ(OPENAI_VOICES.size(), 13u);
  EXPECT_EQ(GROK_LANGUAGES.size(), 21u);
}

}  // namespace
}  // namespace velmar
