/*
 * Turns a Markdown file into lower-cased text that can be searched by plain byte comparison.
 * read_search_text loads and validates the bytes, split_front_matter separates the header from the
 * body, and extract_fm_sections with without_deleted_items reduces the header to its lists, which
 * SearchDocument::prepare gathers. The splitting steps pass views into the caller's text, so that
 * text must outlive them. ContentPrefilter works on the whole raw text instead, to avoid that
 * preparation when nothing can match.
 */
#include "search/search_text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fs/revision.hpp"
#include "search/unicode_text.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::search {

namespace {

constexpr std::string_view kFinalSigma = "\xCF\x82";

// Final sigma (CF 82) and sigma (CF 83) differ only in their last byte.
void fold_final_sigma(std::string& s) {
  // Both forms are two bytes long, so the replacement keeps every other offset unchanged.
  for (auto pos = s.find(kFinalSigma); pos != std::string::npos; pos = s.find(kFinalSigma, pos + 2)) s[pos + 1] = '\x83';
}

// Lines at LF, a CR before the LF removed.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The result is never empty: an empty text gives one empty line, and a text ending in LF gives
  // an empty last line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const auto lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    auto line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
}

bool starts_with_white_space(std::string_view line) { return trim_white_space_start(line).size() != line.size(); }

// Only a is lowered, so b has to be lower-case already.
bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii(a) == b;
}

// "deleted:" followed by true (any ASCII case), a "#" comment ignored.
bool is_deleted_flag(std::string_view text) {
  constexpr std::string_view key = "deleted:";
  if (!text.starts_with(key)) return false;
  auto value = text.substr(key.size());
  // For "deleted: true # old" this leaves " true ", which matches once trimmed. Without a "#" the
  // whole value is kept.
  value = value.substr(0, value.find('#'));
  return iequals_ascii(trim_white_space(value), "true");
}

}  // namespace

Result<std::optional<std::string>, NativeError> read_search_text(int dir, const std::string& name,
                                                                 const std::string& path) {
  // The metadata the open inspected the file with gives its size.
  struct stat st {};
  VELMAR_TRY(UniqueFd fd, open_regular_file_nofollow_at(dir, name, path, st));
  // Too large when opened means no text and no error, so the file can still match by name. Growing
  // past the limit during the read is an error instead.
  if (static_cast<std::uint64_t>(st.st_size) > kSearchTextLimit) return std::optional<std::string>();
  std::string text;
  // One spare byte lets the end of file show without growing the buffer.
  text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  while (true) {
    // One byte past the limit tells a file that grew while being read.
    if (used == text.size()) {
      if (used > kSearchTextLimit) break;
      // Grows at least 4096 bytes at a time, which matters for a file that was empty when opened,
      // and stops one byte past the limit so that the check after the loop can see the excess.
      text.resize(std::min(kSearchTextLimit + 1, std::max<std::size_t>(used * 2, used + 4096)));
    }
    const auto n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(NativeError::io_errno("Read search file", path, errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // Drops the spare byte, and also the tail if the file shrank while it was being read.
  text.resize(used);
  if (used > kSearchTextLimit) return fail(NativeError::limit_reached("search files are limited to 10485760 bytes"));
  if (!is_ascii(text) && !is_valid_utf8(text)) return fail(NativeError::invalid("Search file is not valid UTF-8"));
  return std::optional<std::string>(std::move(text));
}

// "---\nnotes: a\n---\nBody" gives "notes: a\n" and "Body". An opening line without a closing one
// counts as no front matter, and the whole text, byte-order mark included, is then the body.
std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text) {
  const std::pair none{std::string_view(), text};
  if (text.size() < 3) return none;
  auto rest = text;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  if (rest.starts_with("---\r\n")) rest.remove_prefix(5);
  else if (rest.starts_with("---\n")) rest.remove_prefix(4);
  else return none;
  std::size_t start = 0;
  while (start < rest.size()) {
    const auto lf = rest.find('\n', start);
    const auto end = lf == std::string_view::npos ? rest.size() : lf + 1;
    const auto line = rest.substr(start, end - start);
    // Only a bare "---" closes the block; the line break may be missing at the end of the text.
    if (line == "---\r\n" || line == "---\n" || (lf == std::string_view::npos && line == "---"))
      return {rest.substr(0, start), rest.substr(end)};
    start = end;
  }
  return none;
}

// Splits the front matter by its unindented keys without parsing YAML. A value is the rest of the
// key's line plus the lines up to the next key, so "notes:\n  - a\ntasks: x" gives notes "\n  - a"
// and tasks "x". Lines before the first key are dropped.
Sections extract_fm_sections(std::string_view front_matter) {
  Sections sections;
  std::optional<std::string> key;
  std::string value;
  auto store = [&] {
    // When a key occurs twice, the later value replaces the earlier one.
    if (key) sections.insert_or_assign(std::move(*key), std::move(value));
  };
  for (auto line : split_lines(front_matter)) {
    const auto colon = line.find(':');
    const bool key_line =
        !line.empty() && !starts_with_white_space(line) && line.front() != '-' && colon != std::string_view::npos;
    if (key_line) {
      store();
      key = std::string(trim_white_space(line.substr(0, colon)));
      value = std::string(trim_white_space(line.substr(colon + 1)));
    } else if (key) {
      value += '\n';
      value += line;
    }
  }
  store();
  return sections;
}

std::string without_deleted_items(std::string_view value) {
  const auto lines = split_lines(value);
  // The first item's indent, in bytes, sets the level at which items are removed; deeper items
  // stay part of the item that holds them.
  std::optional<std::size_t> indent;
  for (auto line : lines) {
    const auto text = trim_white_space_start(line);
    if (text.size() >= 2 && text.starts_with("- ")) {
      indent = line.size() - text.size();
      break;
    }
  }
  if (!indent) return std::string(value);

  std::string out;
  std::vector<std::string_view> group;
  bool deleted = false;
  auto emit = [&](bool final_group) {
    if (deleted) return;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i) out += '\n';
      out += group[i];
    }
    if (!final_group) out += '\n';
  };
  // Lines are gathered into one group per item, and a group is written only once the next item or
  // the end shows whether it was deleted. In "\n- text: a\n  deleted: true\n- text: b" the flag
  // sits two bytes past the indent, so the first item goes and "\n- text: b" remains.
  for (auto line : lines) {
    const auto text = trim_white_space_start(line);
    const auto lead = line.size() - text.size();
    if (lead == *indent && text.size() >= 2 && text.starts_with("- ")) {
      emit(false);
      group.clear();
      // Covers an item whose first key is the flag, as in "- deleted: true".
      deleted = is_deleted_flag(text.substr(2));
      group.push_back(line);
      continue;
    }
    if (!group.empty() && lead == *indent + 2 && is_deleted_flag(text)) deleted = true;
    group.push_back(line);
  }
  emit(true);
  return out;
}

SearchDocument SearchDocument::prepare(std::string_view text) {
  const auto [front_matter, body] = split_front_matter(text);
  auto sections = extract_fm_sections(front_matter);
  auto section = [&](std::string_view key) {
    const auto it = sections.find(key);
    return it == sections.end() ? std::string() : lower_unicode(without_deleted_items(it->second));
  };
  SearchDocument doc;
  doc.content = lower_unicode(body);
  doc.notes = section("notes");
  doc.tasks = section("tasks");
  doc.resources = section("resources");
  return doc;
}

ContentPrefilter::ContentPrefilter(std::string_view text) : lowered_(lower_unicode_folding_sigma(text)) {}

bool ContentPrefilter::may_contain(std::string_view q) const {
  // Preparation removes CRs and deleted items, so a query with a line break can match the prepared
  // text without occurring in the raw one. Such a query is never ruled out here.
  if (q.find_first_of("\r\n") != std::string_view::npos) return true;
  // The stored text holds only the plain sigma, so a query with a final sigma would be missed
  // without the same fold.
  std::string folded(q);
  fold_final_sigma(folded);
  return lowered_.find(folded) != std::string::npos;
}

}  // namespace velmar::search
