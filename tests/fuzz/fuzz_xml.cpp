// XML tokenizer and the tag readers on every tag token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/XmlParser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Copies the input into a QR_STR one byte at a time rather than reading it as a C string.
QR_STR bytes(const uint8_t* data, size_t size) {
    QR_STR s;
    for (size_t i = 0; i < size; ++i) s.append(static_cast<char>(data[i]));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlParser p;
    const size_t half = size / 2;
    // The input is tokenized in two halves on the same parser, and the second count is a running
    // total. Each call must add at least two tokens, even for an empty half. With five bytes, the
    // halves are bytes 0-1 and 2-4.
    int first = p.tokenize(bytes(data, half));
    int total = p.tokenize(bytes(data + half, size - half));
    check(first >= 2 && total >= first + 2);
    check(p.getTokenList()->size() == total && p.getTypeList()->size() == total);

    DL_ELEMENT* t = p.getTokenList()->get_start();
    DL_ELEMENT* y = p.getTypeList()->get_start();
    for (; t && y; t = t->get_next(), y = y->get_next()) {
        int type = std::atoi(y->getContent());
        if (type != 1 && type != 2) continue;
        QR_STR tag(t->getContent());
        int n = p.getNoAttributes(tag);
        check(n >= 0);
        // The indexes run one and two past the last attribute, so out-of-range reads are tried
        // too.
        for (int i = 0; i <= n + 1; ++i) {
            QR_STR attr = p.getAttribute(tag, i);
            QR_STR name = p.getAttributeName(tag, i);
            QR_STR byName = p.getAttribute(tag, name);
            check(attr.length() <= tag.length() && byName.length() <= tag.length());
            p.getAttributeValue(attr);
            p.getPlainAttributeValue(attr);
        }
        QR_STR pure = p.getPureTag(tag);
        check(pure.length() <= tag.length());
        p.noQuotes(tag);
    }
    // The token and type lists must end together.
    check(t == nullptr && y == nullptr);
    if (size > 0) {
        char key[3] = {static_cast<char>(data[0]), size > 1 ? static_cast<char>(data[1]) : '\0', 0};
        p.getToken(key);
        p.getText(key);
    }
    return 0;
}
