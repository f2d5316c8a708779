/*
 * Provides ExportText::write, which joins the collected lines with CRLF and writes them in one
 * step with platform::writeFileAtomic, and the two escaping helpers the exports use for quoted
 * strings and XML text.
 */
#include "formats/export_text.h"

#include "platform/text.h"

bool ExportText::write(const std::string& fileName, std::string* error) const {
    size_t size = 0;
    // Reserves each line plus two bytes for its CRLF, so building the content needs a single
    // allocation; an empty line list writes an empty file.
    for (const std::string& line : lines) size += line.size() + 2;
    std::string content;
    content.reserve(size);
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    return platform::writeFileAtomic(fileName, content, error);
}

namespace formats {

// Puts a backslash before each quote and backslash, so a"b\c becomes a\"b\\c; other characters are
// copied unchanged.
std::string escapeQuoted(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Replaces only these five characters, so "R&B" becomes "R&amp;B"; all other bytes, including
// non-ASCII ones, are copied as they are.
std::string escapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace formats
