/*
 * CSV as RFC 4180 has it: fields separated by commas, rows ended by CR LF, a
 * field holding a comma, a quote, CR or LF written in quotes with each quote
 * doubled. The reader takes rows ended by LF alone too and knows the line
 * each row starts on.
 */
#pragma once

#include <cstddef>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Appends field to row as one CSV field, quoted when it must be.
void AppendCsvField(std::string& row, std::string_view field);

// Appends the fields as one row, with its CR LF.
void AppendCsvRow(std::string& out, std::span<const std::string_view> fields);

// Reads CSV rows from a stream, one at a time.
class CsvReader {
 public:
  enum class Result { Row, End, Error };

  // Rows of more than max_row_bytes (0: any length) are an error.
  explicit CsvReader(std::istream& in, std::size_t max_row_bytes = 0)
      : in_(*in.rdbuf()), max_row_bytes_(max_row_bytes) {}

  // Reads the next row into fields; at a malformed row, Error with Reason().
  Result Next(std::vector<std::string>& fields);

  // The line the row last read starts on, from 1.
  std::size_t RowLine() const { return row_line_; }
  // The line where reading stopped (for an error inside a quoted field).
  std::size_t Line() const { return line_; }
  const std::string& Reason() const { return reason_; }

 private:
  // Counts a byte of the row; false (the reason set) when it is one too many.
  bool CountByte(std::size_t& row_bytes);

  std::streambuf& in_;
  std::size_t max_row_bytes_;
  std::size_t line_ = 1;
  std::size_t row_line_ = 0;
  std::string reason_;
};

}  // namespace platform
