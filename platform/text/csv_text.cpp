/*
 * RFC 4180 fields: written quoted only when they must be, read strictly (a
 * quote is either the whole field's or doubled inside one).
 */
#include "platform/text/csv_text.h"

namespace platform {

namespace {

bool MustBeQuoted(std::string_view field) {
  for (const char ch : field) {
    if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n')
      return true;
  }
  return false;
}

}  // namespace

void AppendCsvField(std::string& row, std::string_view field) {
  if (!MustBeQuoted(field)) {
    row.append(field);
    return;
  }
  row += '"';
  for (const char ch : field) {
    if (ch == '"')
      row += '"';
    row += ch;
  }
  row += '"';
}

void AppendCsvRow(std::string& out, std::span<const std::string_view> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0)
      out += ',';
    AppendCsvField(out, fields[i]);
  }
  out += "\r\n";
}

bool CsvReader::CountByte(std::size_t& row_bytes) {
  if (max_row_bytes_ == 0 || ++row_bytes <= max_row_bytes_)
    return true;
  reason_ = "a row longer than " + std::to_string(max_row_bytes_) + " bytes";
  return false;
}

CsvReader::Result CsvReader::Next(std::vector<std::string>& fields) {
  using Traits = std::streambuf::traits_type;
  fields.clear();
  reason_.clear();
  row_line_ = line_;
  int ch = in_.sgetc();
  if (ch == Traits::eof())
    return Result::End;
  std::string field;
  std::size_t row_bytes = 0;
  for (;;) {
    // One field, at its first character.
    field.clear();
    ch = in_.sgetc();
    if (ch == '"') {
      in_.sbumpc();
      for (;;) {
        ch = in_.sbumpc();
        if (ch == Traits::eof()) {
          reason_ = "a quoted field is not closed before the end of the file";
          return Result::Error;
        }
        if (!CountByte(row_bytes))
          return Result::Error;
        if (ch == '\n')
          ++line_;
        if (ch == '"') {
          if (in_.sgetc() != '"')
            break;
          in_.sbumpc();
        }
        field += static_cast<char>(ch);
      }
      ch = in_.sgetc();
      if (ch != ',' && ch != '\r' && ch != '\n' && ch != Traits::eof()) {
        reason_ = "a quoted field is followed by more than a comma or the end of the line";
        return Result::Error;
      }
    } else {
      while (ch != ',' && ch != '\r' && ch != '\n' && ch != Traits::eof()) {
        if (ch == '"') {
          reason_ = "a quote inside a field that is not quoted";
          return Result::Error;
        }
        if (!CountByte(row_bytes))
          return Result::Error;
        field += static_cast<char>(ch);
        in_.sbumpc();
        ch = in_.sgetc();
      }
    }
    fields.push_back(field);
    if (ch == ',') {
      if (!CountByte(row_bytes))
        return Result::Error;
      in_.sbumpc();
      continue;
    }
    if (ch == '\r') {
      in_.sbumpc();
      if (in_.sgetc() != '\n') {
        reason_ = "a carriage return that does not end the line";
        return Result::Error;
      }
      ch = '\n';
    }
    if (ch == '\n') {
      in_.sbumpc();
      ++line_;
    }
    return Result::Row;
  }
}

}  // namespace platform
