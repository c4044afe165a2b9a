/*
 * The parser of --find's query: the text split into terms at blanks
 * (quotes keep blanks in a term), each term a field or a name word.
 */
#include "platform/catalogue/catalogue_query.h"

#include <array>

namespace platform {

namespace {

struct Term {
  std::string text;            // quotes removed
  std::size_t position = 0;    // of its first byte in the query
  std::size_t value_at = 0;    // where the text after a field's name starts, in the query
  bool quoted_start = false;   // the term began with a quote: it is a word, never a field
};

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// Splits text into terms; false with the position of an unbalanced quote.
bool SplitTerms(std::string_view text, std::vector<Term>& terms, std::size_t& bad_quote) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    Term term;
    term.position = i;
    term.quoted_start = text[i] == '"';
    bool value_noted = false;
    while (i < text.size() && !IsBlank(text[i])) {
      if (text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) {
          bad_quote = i;
          return false;
        }
        term.text.append(text.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      term.text += text[i];
      if (!value_noted && (text[i] == ':' || text[i] == '>' || text[i] == '<')) {
        value_noted = true;
        term.value_at = i + 1;
      }
      ++i;
    }
    terms.push_back(std::move(term));
  }
  return true;
}

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A size: digits and an optional K, M or G; false when it is not one.
bool ParseSize(std::string_view text, std::uint64_t& bytes) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        unit = 1024;
        break;
      case 'm':
      case 'M':
        unit = 1024 * 1024;
        break;
      case 'g':
      case 'G':
        unit = 1024 * 1024 * 1024;
        break;
      default:
        break;
    }
    if (unit != 1)
      text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 15)
    return false;
  std::uint64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9')
      return false;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  bytes = value * unit;
  return true;
}

// A day YYYY-MM-DD that a DOS date can be compared with.
bool IsDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9')
      return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

NameWord WordOf(std::string_view text) {
  NameWord word;
  word.text = Folded(text);
  word.pattern = word.text.find_first_of("*?") != std::string::npos;
  return word;
}

struct SumField {
  std::string_view name;
  SumKind kind;
  std::size_t digits;
};
constexpr std::array<SumField, 3> kSumFields = {{
    {"crc32", SumKind::Crc32, 8},
    {"md5", SumKind::Md5, 32},
    {"sha1", SumKind::Sha1, 40},
}};

// Reads a field term (name, operator, value) into query; an error text, or empty.
std::string ReadField(const Term& term, std::string_view name, char op, std::string_view value,
                      CatalogueQuery& query) {
  if (name == "size") {
    if (op == ':')
      return "size takes > or < (size>100K, size<2M)";
    std::uint64_t bytes = 0;
    if (!ParseSize(value, bytes))
      return "bad size \"" + std::string(value) + "\" (a number of bytes, or with K, M or G)";
    (op == '>' ? query.size_above : query.size_below) = bytes;
    return {};
  }
  if (name == "date") {
    if (op == ':')
      return "date takes > or < (date>1991-01-01)";
    if (!IsDay(value))
      return "bad date \"" + std::string(value) + "\" (YYYY-MM-DD)";
    (op == '>' ? query.date_after : query.date_before) = std::string(value);
    return {};
  }
  if (op != ':')
    return "only size and date take " + std::string(1, op);
  if (value.empty())
    return std::string(name) + ": needs a value";
  if (name == "disk" || name == "box") {
    (name == "disk" ? query.disk_patterns : query.box_patterns).push_back(Folded(value));
    return {};
  }
  if (name == "deleted") {
    if (value != "yes" && value != "no")
      return "deleted: takes yes or no";
    query.deleted = value == "yes";
    return {};
  }
  for (const SumField& field : kSumFields) {
    if (name != field.name)
      continue;
    for (const char ch : value) {
      if (!IsHexDigit(ch))
        return std::string(name) + ": takes hexadecimal digits";
    }
    if (value.size() < 8 || value.size() > field.digits)
      return std::string(name) + ": takes " +
             (field.digits == 8 ? std::string("8") : "8 to " + std::to_string(field.digits)) +
             " hexadecimal digits";
    query.sums.push_back({field.kind, Folded(value)});
    return {};
  }
  (void)term;
  return "unknown field " + std::string(name) +
         ": (size, date, disk, box, sha1, md5, crc32, deleted; quote a name that holds \":\")";
}

}  // namespace

QueryParse ParseCatalogueQuery(std::string_view text) {
  QueryParse result;
  std::vector<Term> terms;
  std::size_t bad_quote = 0;
  if (!SplitTerms(text, terms, bad_quote)) {
    result.error_position = bad_quote;
    result.error = "unbalanced quote";
    return result;
  }
  if (terms.empty()) {
    result.error_position = 0;
    result.error = "empty query";
    return result;
  }
  CatalogueQuery query;
  for (const Term& term : terms) {
    const std::size_t op_at = term.text.find_first_of(":<>");
    if (term.quoted_start || op_at == std::string::npos || op_at == 0) {
      if (term.text.empty()) {
        result.error_position = term.position;
        result.error = "empty word";
        return result;
      }
      query.words.push_back(WordOf(term.text));
      continue;
    }
    const std::string name = Folded(std::string_view(term.text).substr(0, op_at));
    const char op = term.text[op_at];
    const std::string_view value = std::string_view(term.text).substr(op_at + 1);
    if (std::string error = ReadField(term, name, op, value, query); !error.empty()) {
      result.error_position = term.value_at != 0 ? term.value_at : term.position;
      if (error.starts_with("unknown field") || error.starts_with("only size"))
        result.error_position = term.position;
      result.error = std::move(error);
      return result;
    }
  }
  result.query = std::move(query);
  return result;
}

}  // namespace platform
