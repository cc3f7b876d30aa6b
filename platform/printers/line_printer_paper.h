// The paper of a line printer: 80 columns by 66 lines at 10 characters and 6 lines to the
// inch. Carriage return, line feed (which also returns the carriage), form feed, tab,
// backspace and the Epson emphasis commands ESC "E" / ESC "F" act; other control codes are
// ignored, and an escape sequence that is not known takes its command byte only.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/pc/cp437.h"

namespace printers {

// A character on a page: where the head printed it, and whether in emphasized print.
struct Glyph {
    int line = 0;
    int column = 0;
    char32_t code_point = ' ';
    bool bold = false;
};
using Page = std::vector<Glyph>;  // in the order printed; blanks leave no glyph

class LinePrinterPaper {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kLines = 66;

    // Moves the bytes onto paper; `page_done` gets every page that is finished.
    void feed(std::string_view bytes, const std::function<void(const Page&)>& page_done) {
        for (const char ch : bytes) feed_byte(static_cast<unsigned char>(ch), page_done);
    }
    // The page under the head holds something or the paper has moved on it.
    bool page_started() const { return !page_.empty() || line_ > 0 || column_ > 0; }
    // Finishes the page under the head (the paper is torn off there).
    void tear_off(const std::function<void(const Page&)>& page_done) {
        if (page_started()) next_page(page_done);
    }

  private:
    void feed_byte(unsigned char byte, const std::function<void(const Page&)>& page_done) {
        if (escape_) {
            escape_ = false;
            if (byte == 'E') bold_ = true;
            if (byte == 'F' || byte == '@') bold_ = false;
            return;
        }
        switch (byte) {
            case 0x1B:
                escape_ = true;
                return;
            case '\r':
                column_ = 0;
                return;
            case '\n':
                line_feed(page_done);
                return;
            case '\f':
                next_page(page_done);
                return;
            case '\t':
                column_ = std::min(kColumns, (column_ / 8 + 1) * 8);
                return;
            case '\b':
                column_ = std::max(0, column_ - 1);
                return;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) return;
        if (column_ >= kColumns) line_feed(page_done);
        if (byte != ' ') page_.push_back({line_, column_, pc::cp437_to_unicode(byte), bold_});
        ++column_;
    }

    void line_feed(const std::function<void(const Page&)>& page_done) {
        column_ = 0;
        if (++line_ >= kLines) next_page(page_done);
    }

    void next_page(const std::function<void(const Page&)>& page_done) {
        page_done(page_);
        page_.clear();
        line_ = 0;
        column_ = 0;
    }

    Page page_;
    int line_ = 0, column_ = 0;
    bool bold_ = false, escape_ = false;
};

}  // namespace printers
