// The printer of a learner's session: each print job is drawn as a PDF (the line printer's
// pages), kept in the database for that learner and announced to the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/pc/printer.h"
#include "platform/printers/sinks.h"
#include "server/storage.h"

namespace server {

// `announce` gets the new printout's id and title. `work_dir` is a private directory where
// a job's PDF is drawn before it goes into the database.
std::unique_ptr<pc::PrinterSink> make_printout_sink(
    Storage& storage, std::int64_t learner, std::string course, std::filesystem::path work_dir,
    printers::PdfPrintout printout,
    std::function<void(const std::string& id, const std::string& title)> announce);

}  // namespace server
