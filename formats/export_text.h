#pragma once
// A text file built line by line in memory and written whole at the end, every
// line ended by CR LF, through a temporary file that replaces the old one only
// when the write succeeds.
#include <string>
#include <vector>

class ExportText {
public:
    std::vector<std::string> lines;

    void addLine(std::string line) { lines.push_back(std::move(line)); }
    // False with *error set when the file cannot be written; an existing file
    // is then left as it was.
    bool write(const std::string& fileName, std::string* error) const;
};

namespace formats {

// text with '"' and '\' escaped by a backslash, for a quoted string.
std::string escapeQuoted(const std::string& text);
// text with the XML special characters written as entities.
std::string escapeXml(const std::string& text);

}  // namespace formats
