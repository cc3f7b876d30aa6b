// PDF printouts as poppler-utils sees them (pdfinfo, pdftotext, pdftoppm; scripts/setup installs
// them): the document information, the page size, a page's text and a page as gray pixels.
// Each throws std::runtime_error, naming the program and what it said, when a tool fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// `pdfinfo -isodates`: the value of one field ("Title", "Author", "CreationDate", ...), or ""
// when the document has none.
std::string pdf_info_field(const std::filesystem::path& pdf, const std::string& field);

struct PdfPageSize {
    double width_pt = 0, height_pt = 0;
};
// The first page's size in points, as pdfinfo gives it.
PdfPageSize pdf_page_size(const std::filesystem::path& pdf);

// The text of one page (counted from 1), laid out as on the page (`pdftotext -layout`).
std::string pdf_page_text(const std::filesystem::path& pdf, int page);

// One page drawn in gray at `dpi` (72: one pixel per point); 0 is black, 255 white.
struct GrayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // row by row from the top
    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
GrayImage render_pdf_page(const std::filesystem::path& pdf, int page, int dpi);

}  // namespace test_support
