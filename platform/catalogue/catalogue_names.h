/*
 * The names of a disk's entries as a name search scans them: one blob per
 * disk holding, for each entry in the order of its rows, its 8.3 name and
 * its long name (empty when none or the same but for case; an archive
 * member's path inside and its own name), each as UTF-8
 * with ASCII letters lower-cased and ended by a zero byte. A word of a query matches a name
 * where it stands, as the start of a word of it; a word with * or ? is a
 * pattern for the whole name. All pure.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// text with ASCII letters in lower case, appended to out.
void AppendFolded(std::string& out, std::string_view text);
std::string Folded(std::string_view text);

// Appends an entry's names (UTF-8) to a disk's blob.
void AppendEntryNames(std::string& blob, std::string_view name, std::string_view long_name);

// The last step of an archive member's path inside, its own name
// ("MANUAL.TXT" of "DOCS/MANUAL.TXT", "DOCS" of "DOCS/"); a disk's blob holds
// it as a member's second name.
std::string_view MemberOwnName(std::string_view path);

// A word of a name search, folded.
struct NameWord {
  std::string text;
  bool pattern = false;  // holds * or ?: matched against the whole name
};

// Whether folded_name (folded) matches the word.
bool NameMatches(const NameWord& word, std::string_view folded_name);

// Whether text (folded) matches a pattern of * (any run of bytes) and ? (any
// one character) as a whole.
bool PatternMatches(std::string_view pattern, std::string_view text);

// The indexes, in order, of the entries of blob whose 8.3 or long name
// matches each of words (every word, each by either name), appended to found.
void FindInNames(std::string_view blob, std::span<const NameWord> words,
                 std::vector<std::uint32_t>& found);

}  // namespace platform
